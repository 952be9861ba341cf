#include "uZnAmazonClient.h"

#include <gtest/gtest.h>

#include "tests/unit/uZnAmazonClient/ScriptedClient.h"
#include "uZnAmazonClient/Signature.h"

namespace
{

constexpr const char* cEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

/// The examples that the provider publishes, as far as they sign no other fields than this client does.
struct TExample
{
    const char* Name;
    const char* Method;
    const char* URL;
    const char* Service;
    const char* Date;
    const char* ContentHash; // X-Amz-Content-SHA256; empty for none
    const char* SignedHeaders;
    const char* Signature;
};

constexpr TExample cExamples[] = {
    {"GET of the root", "GET", "https://example.amazonaws.com/", "service", "20150830T123600Z", "",
     "host;x-amz-date", "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
    {"parameters out of order", "GET", "https://example.amazonaws.com/?Param2=value2&Param1=value1",
     "service", "20150830T123600Z", "", "host;x-amz-date",
     "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
    {"POST of nothing", "POST", "https://example.amazonaws.com/", "service", "20150830T123600Z", "",
     "host;x-amz-date", "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
    {"a bucket's life cycle", "GET", "https://examplebucket.s3.amazonaws.com/?lifecycle=", "s3",
     "20130524T000000Z", cEmptyHash, "host;x-amz-content-sha256;x-amz-date",
     "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
    {"a bucket's list", "GET", "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J", "s3",
     "20130524T000000Z", cEmptyHash, "host;x-amz-content-sha256;x-amz-date",
     "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
};

/// With the keys of the examples.
class Signing : public testing::Test
{
protected:
    Signing()
    {
        Client.SetRegion("us-east-1");
        UseKeysOf("service");
    }
    void UseKeysOf(const std::string& AService)
    {
        Client.SetService(AService);
        const bool IsStorage = AService == "s3"; // those examples have keys of their own
        Client.SetAccessKeyID(IsStorage ? "AKIAIOSFODNN7EXAMPLE" : "AKIDEXAMPLE");
        Client.SetAccessKey(IsStorage ? "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
                                      : "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
    }
    static std::shared_ptr<TScriptedRequest> Request(const std::string& AURL, const std::string& ADate,
                                                     TStream* ABody = nullptr)
    {
        auto Result = std::make_shared<TScriptedRequest>("POST", AURL, ABody);
        if (!ADate.empty())
            Result->AddHeader("x-amz-date", ADate);
        return Result;
    }
    std::vector<std::string> Lines(const std::shared_ptr<TScriptedRequest>& ARequest)
    {
        std::string Date;
        std::string SignedHeaders;
        const auto List = Client.CreateCanonicalRequest(ARequest, Date, SignedHeaders);
        return {List->begin(), List->end()};
    }

    TZnAmazonClient Client{nullptr};
};

} // namespace

TEST_F(Signing, GivesTheSignaturesOfThePublishedExamples)
{
    for (const TExample& Example : cExamples) {
        UseKeysOf(Example.Service);
        const auto Sent = std::make_shared<TScriptedRequest>(Example.Method, Example.URL, nullptr);
        Sent->AddHeader("X-Amz-Date", Example.Date);
        if (*Example.ContentHash != '\0')
            Sent->AddHeader("X-Amz-Content-SHA256", Example.ContentHash);
        Client.BeforeSendRequest(nullptr, Sent);
        EXPECT_EQ(Sent->Header("Authorization"),
                  std::string("AWS4-HMAC-SHA256 Credential=") + Client.GetAccessKeyID() + "/" +
                      std::string(Example.Date).substr(0, 8) + "/us-east-1/" + Example.Service +
                      "/aws4_request, SignedHeaders=" + Example.SignedHeaders +
                      ", Signature=" + Example.Signature)
            << Example.Name;
    }
    UseKeysOf("s3");
    EXPECT_EQ(
        Client.PresignURLAt("20130524T000000Z", httpGET, "examplebucket.s3.amazonaws.com", "/test.txt",
                            std::chrono::days(1)),
        "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential="
        "AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Date=20130524T000000Z&"
        "X-Amz-Expires=86400&X-Amz-SignedHeaders=host&X-Amz-Signature="
        "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST_F(Signing, TheCanonicalRequestHasItsLinesInTheirOrder)
{
    TStringStream Body("body");
    Body.SetPosition(2);
    const auto Sent = Request("http://h.example:8080/a%20b/..?b=2&A=1&a=0&&b", "20200102T030405Z", &Body);
    Sent->AddHeader("X-AMZ-TARGET", "Prefix.Op");
    Sent->AddHeader("Content-MD5", "md5");
    Sent->AddHeader("x-amz-copy-source", "/from");
    Sent->AddHeader("x-amz-acl", "private");
    Sent->AddHeader("Content-Type", "text/plain");
    const std::vector<std::string> Expected{
        "POST",
        "/a%20b/..",
        "&a=0&A=1&b&b=2",
        "content-md5:md5",
        "host:h.example",
        "x-amz-copy-source:/from",
        "x-amz-date:20200102T030405Z",
        "x-amz-target:Prefix.Op",
        "",
        "content-md5;host;x-amz-copy-source;x-amz-date;x-amz-target",
        "230d8358dc8e8890b4c58deeb62912ee2f20357ae92a5cc861b98e68fe31acb5"};
    EXPECT_EQ(Lines(Sent), Expected);
    EXPECT_EQ(Body.GetPosition(), 0);
    EXPECT_EQ(Lines(Request("http://h", "20200102T030405Z")),
              (std::vector<std::string>{"POST", "", "", "host:h", "x-amz-date:20200102T030405Z", "",
                                        "host;x-amz-date", cEmptyHash}));
}

TEST_F(Signing, TheExactFormSignsPortBytesAndToken)
{
    Client.SetCanonicalForm(cfExact);
    Client.SetSessionToken("token/of=day");
    const auto Sent = Request("http://h:8080/?b=1&a-b=2&B=3&a=4", "20200102T030405Z");
    EXPECT_EQ(Lines(Sent),
              (std::vector<std::string>{"POST", "/", "B=3&a=4&a-b=2&b=1", "host:h:8080",
                                        "x-amz-date:20200102T030405Z", "x-amz-security-token:token/of=day",
                                        "", "host;x-amz-date;x-amz-security-token", cEmptyHash}));
    EXPECT_EQ(Sent->Header("X-Amz-Security-Token"), "token/of=day");
    EXPECT_EQ(Lines(Request("https://h:443/", "20200102T030405Z"))[3], "host:h");
}

TEST_F(Signing, TheDateIsAddedOnceAndInUTC)
{
    const auto Sent = Request("http://h/", "");
    std::string First;
    std::string Second;
    std::string SignedHeaders;
    Client.CreateCanonicalRequest(Sent, First, SignedHeaders);
    Client.CreateCanonicalRequest(Sent, Second, SignedHeaders);
    EXPECT_EQ(First, Second);
    EXPECT_EQ(Sent->Headers.Count(), 1);
    EXPECT_EQ(Zn::SigningDate(EncodeDate(987, 1, 2) + EncodeTime(3, 4, 5, 999)), "09870102T030405Z");
    const std::string Now = Zn::SigningDate(ZnNowUTC());
    EXPECT_EQ(First.size(), Now.size());
    EXPECT_LE(First, Now);
}

TEST_F(Signing, TheApplicationSeesTheSignedRequest)
{
    std::string Seen;
    Client.SetOnRequest([&](TObject* ASender, const std::shared_ptr<IZnHTTPRequest>& ARequest) {
        Seen = ARequest->GetRawHeaders();
        EXPECT_EQ(ASender, &Client);
    });
    Client.BeforeSendRequest(&Client, Request("http://h/", "20200102T030405Z"));
    EXPECT_NE(Seen.find("\r\nAuthorization: AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20200102/"),
              std::string::npos)
        << Seen;
}

TEST_F(Signing, EmptySettingsSignWithoutComplaint)
{
    TZnAmazonClient Empty(nullptr);
    const auto Sent = Request("http://h/", "20200102T030405Z");
    Empty.BeforeSendRequest(nullptr, Sent);
    EXPECT_EQ(Sent->Header("Authorization").substr(0, 54),
              "AWS4-HMAC-SHA256 Credential=/20200102///aws4_request, ");
    const auto NoLine = std::make_shared<TScriptedRequest>("", "http://h/", nullptr);
    NoLine->AddHeader("x-amz-date", "no date");
    Empty.BeforeSendRequest(nullptr, NoLine);
    EXPECT_NE(NoLine->Header("Authorization"), "(none)");
    Client.SetAccessKey(std::string(100000, 'k'));
    Client.BeforeSendRequest(nullptr, Sent);
}

TEST_F(Signing, PresignedURLsAreBounded)
{
    UseKeysOf("s3");
    for (const std::chrono::seconds Expires : {std::chrono::seconds(0), std::chrono::seconds(604801)})
        EXPECT_THROW(Client.PresignURL(httpGET, "b", "k", Expires), EInvalidArgument);
    EXPECT_THROW(Client.PresignURL(httpDELETE, "b", "k", std::chrono::seconds(1)), EInvalidArgument);
    Client.SetSessionToken("a+b");
    const std::string URL =
        Client.PresignURL(httpPUT, "b", "k ü", std::chrono::seconds(1), {{"Z", "1"}, {"a", "&"}});
    EXPECT_TRUE(URL.starts_with("https://b.s3.us-east-1.amazonaws.com/k%20%C3%BC?X-Amz-Algorithm=")) << URL;
    EXPECT_NE(URL.find("X-Amz-Security-Token=a%2Bb&X-Amz-SignedHeaders=host&Z=1&a=%26&X-Amz-Signature="),
              std::string::npos)
        << URL;
}
