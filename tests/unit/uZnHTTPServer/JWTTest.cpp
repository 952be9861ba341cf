#include "uZnHTTPServer/JWT.h"

#include <chrono>

#include <gtest/gtest.h>

#include "common/Exceptions.h"
#include "tests/support/TokenSigner.h"
#include "uZnHTTPServer.h"
#include "uZnHTTPServer/OpenIDConnect.h"

namespace
{

using Zn::Tests::TokenSigner;

constexpr const char* cHeader = R"({"alg":"RS256","kid":"one"})";
constexpr const char* cClaims = R"({"iss":"https://idp","email":"ada@example.org","roles":["Admin","User"],)"
                                R"("none":[],"age":36,"ok":true})";

class JWT : public testing::Test
{
protected:
    static const TokenSigner& Signer()
    {
        static const TokenSigner Signer;
        return Signer;
    }

    void SetUp() override { OIDC.AddKeys(Signer().KeySet("one")); }

    std::string RefusalOf(const std::string& AToken) { return RefusalOf(AToken, OIDC); }
    static std::string RefusalOf(const std::string& AToken, TZnHTTPServerOIDC& AOIDC)
    {
        try {
            const TZnJWT Token(AToken, AOIDC);
            return "accepted";
        } catch (const EZnHTTPServerAuthGetTokenFailure& E) {
            EXPECT_EQ(E.GetContentType(), "text/html");
            return E.Message();
        } catch (const Exception& E) {
            return E.ClassName();
        }
    }

    /// What is said of a token that OIDC knows a key of these numbers for.
    static std::string RefusalOfKey(const std::string& AModulus, const std::string& AExponent)
    {
        TZnHTTPServer Server(nullptr);
        Server.GetOpenIDConnect().AddKeys(TokenSigner::KeySet("one", AModulus, AExponent));
        return RefusalOf(Signer().Sign(cHeader, cClaims, "SHA256"), Server.GetOpenIDConnect());
    }

    TZnHTTPServer Server{nullptr};
    TZnHTTPServerOIDC& OIDC = Server.GetOpenIDConnect();
};

constexpr const char* cUnsupported =
    "<html><body>Invalid id-token!<br/>The TokenAlgorithm is not supported!</body></html>";
constexpr const char* cNoKey = "<html><body>Invalid id-token!<br/>Key not found in keytable!</body></html>";
constexpr const char* cNotVerified =
    "<html><body>Invalid id-token!<br/>Token verification failed!</body></html>";

TEST_F(JWT, AcceptsThePublishedExample) // RFC 7515, A.2
{
    OIDC.AddKeys(
        R"({"keys":[{"kty":"RSA","n":"ofgWCuLjybRlzo0tZWJjNiuSfb4p4fAkd_wWJcyQoTbji9k0l8W26mPddxHmfHQp-Vaw-4qP)"
        R"(CJrcS2mJPMEzP1Pt0Bm4d4QlL-yRT-SFd2lZS-pCgNMsD1W_YpRPEwOWvG6b32690r2jZ47soMZo9wGzjb_7OMg0LOL-bSf63kp)"
        R"(aSHSXndS5z5rexMdbBYUsLA9e-KXBdQOS-UTo7WTBEMa2R2CapHg665xsmtdVMTBQY4uDZlxvb3qCo5ZwKh9kG4LT6_I5IhlJH7)"
        R"(aGhyxXFvUK-DWNmoudF8NAco9_h9iaGNj8q2ethFkMLs91kzk2PAcDTW9gb54h4FRWyuXpoQ","e":"AQAB"}]})");
    const TZnJWT Token(
        "eyJhbGciOiJSUzI1NiJ9."
        "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19y"
        "b290Ijp0cnVlfQ.cC4hiUPoj9Eetdgtv3hF80EGrhuB__dzERat0XF9g2VtQgr9PJbu3XOiZj5RZmh7AAuHIm4Bh-0Qc_lF5YKt_"
        "O8"
        "W2Fp5jujGbds9uJdbF9CUAr7t1dnZcAcQjbKBYNX4BAynRFdiuB--f_"
        "nZLgrnbyTyWzO75vRK5h6xBArLIARNPvkSjtQBMHlb1L07"
        "Qe7K0GarZRmB_eSN9383LcOLn6_dO--xi12jzDwusC-eOkHWEsqtFZESc6BfI7noOPqvhJ1phCnvWh6IeYI2w9QOYEUipUTI8np6"
        "LbgGY9Fs98rqVt5AXLIhWkWywlVmtVrBp0igcN_IoypGlUPQGe77Rw",
        OIDC);
    std::string Value;
    EXPECT_TRUE(Token.GetClaim("iss", Value, false));
    EXPECT_EQ(Value, "joe");
    EXPECT_TRUE(Token.GetClaim("exp", Value, false));
    EXPECT_EQ(Value, "1300819380");
}

TEST_F(JWT, TellsClaims)
{
    const TZnJWT Token(Signer().Sign(R"({"alg":"RS384","kid":"one"})", cClaims, "SHA384"), OIDC);
    const auto Claim = [&](const char* AName, bool AFirst) {
        std::string Value = "unchanged";
        return (Token.GetClaim(AName, Value, AFirst) ? "+" : "-") + Value;
    };
    EXPECT_EQ(Claim("email", true), "+ada@example.org");
    EXPECT_EQ(Claim("roles", true), "+Admin");
    EXPECT_EQ(Claim("roles", false), R"(+["Admin","User"])");
    EXPECT_EQ(Claim("none", true), "+");
    EXPECT_EQ(Claim("age", false), "+36");
    EXPECT_EQ(Claim("ok", false), "+true");
    EXPECT_EQ(Claim("name", true), "-");
}

TEST_F(JWT, RefusesEachKindOfWrongToken)
{
    const std::string Good = Signer().Sign(cHeader, cClaims, "SHA256");
    const auto With = [&](const char* AHeader, const char* AClaims = cClaims,
                          const char* ADigest = "SHA256") {
        return RefusalOf(Signer().Sign(AHeader, AClaims, ADigest));
    };
    EXPECT_EQ(RefusalOf(Good), "accepted");
    EXPECT_EQ(With(R"({"alg":"RS512","kid":"one"})", cClaims, "SHA512"), "accepted");

    for (const std::string& Text : {std::string(), Good.substr(0, Good.rfind('.')), Good + ".x",
                                    std::string("..."), "." + std::string(TZnJWT::cMaxLength, 'A') + "."})
        EXPECT_EQ(RefusalOf(Text), "EInvalidArgument");
    for (const char* Algorithm : {"none", "HS256", "rs256", "PS256", ""})
        EXPECT_EQ(With((R"({"kid":"one","alg":")" + std::string(Algorithm) + "\"}").c_str()), cUnsupported);
    EXPECT_EQ(With(R"({"kid":"one","alg":["RS256"]})"), cUnsupported);
    EXPECT_EQ(With(R"({"alg":"RS256","kid":"two"})"), cNoKey);
    EXPECT_EQ(With(R"({"alg":"RS256"})"), cNoKey);

    // What was signed otherwise than it says, or is not what was signed.
    EXPECT_EQ(With(R"({"alg":"RS384","kid":"one"})"), cNotVerified);
    EXPECT_EQ(RefusalOf(TokenSigner().Sign(cHeader, cClaims, "SHA256")), cNotVerified);
    const std::string Other = Signer().Sign(cHeader, R"({"email":"eve@example.org"})", "SHA256");
    EXPECT_EQ(RefusalOf(Other.substr(0, Other.rfind('.')) + Good.substr(Good.rfind('.'))), cNotVerified);
    EXPECT_EQ(RefusalOf(Good.substr(0, Good.rfind('.') + 1)), cNotVerified);
    EXPECT_EQ(RefusalOf(Good.substr(0, Good.size() - 4)), cNotVerified);
    EXPECT_EQ(RefusalOf(Good + "AAAA"), cNotVerified);

    for (const std::string& Part : {std::string("no json"), std::string("[1]"), std::string("{"),
                                    std::string(100'000, '['), std::string("\0{}", 3)}) {
        EXPECT_EQ(With(Part.c_str()), "EZnJSONException");
        EXPECT_EQ(With(cHeader, Part.c_str()), "EZnJSONException");
    }
}

TEST_F(JWT, TrustsNoKeyThatIsTooEasyOrTooCostly)
{
    const std::string Modulus = Signer().Modulus();
    const std::string Exponent = Signer().Exponent();
    EXPECT_EQ(RefusalOfKey(Modulus, Exponent), "accepted");
    EXPECT_EQ(RefusalOfKey(Modulus, Exponent + std::string(2, '\0')), "accepted"); // padded at the wrong end

    for (const std::size_t Bytes : {0, 1, 64, 128, 2048})
        EXPECT_EQ(RefusalOfKey(std::string(Bytes, '\xFF'), Exponent), cNotVerified) << Bytes;
    EXPECT_EQ(RefusalOfKey(std::string(256, '\0'), Exponent), cNotVerified);
    for (const std::string& Wrong : {std::string(), std::string("\x01"), std::string("\x02"),
                                     std::string("\x01\x00\x02", 3), std::string(9, '\xFF')})
        EXPECT_EQ(RefusalOfKey(Modulus, Wrong), cNotVerified);
}

TEST_F(JWT, LooksAtClaimsOnlyWhereItWasAskedTo)
{
    const auto RefusalOfClaims = [&](const std::string& AClaims, const TZnOpenIDChecks& AChecks) {
        OIDC.SetClientId("app");
        OIDC.SetChecks(AChecks);
        const TZnJWT Token(Signer().Sign(cHeader, AClaims, "SHA256"), OIDC);
        try {
            OIDC.CheckClaims(Token, "st+ate");
            return std::string();
        } catch (const EZnHTTPServerAuthGetTokenFailure& E) {
            return E.Message();
        }
    };
    const auto Says = [](const std::string& ARefusal, const char* AText) {
        return ARefusal.find(AText) != std::string::npos;
    };
    using std::chrono::system_clock;
    const auto In = [](int ASeconds) {
        return std::to_string(system_clock::to_time_t(system_clock::now()) + ASeconds);
    };

    EXPECT_EQ(RefusalOfClaims("{}", {}), "");

    const TZnOpenIDChecks Issuer{.Issuer = "https://idp"};
    EXPECT_EQ(RefusalOfClaims(R"({"iss":"https://idp"})", Issuer), "");
    EXPECT_TRUE(Says(RefusalOfClaims(R"({"iss":"https://idp/"})", Issuer), "another issuer"));
    EXPECT_TRUE(Says(RefusalOfClaims("{}", Issuer), "another issuer"));

    const TZnOpenIDChecks Audience{.Audience = true};
    EXPECT_EQ(RefusalOfClaims(R"({"aud":"app"})", Audience), "");
    EXPECT_EQ(RefusalOfClaims(R"({"aud":["x","app"],"azp":"app"})", Audience), "");
    for (const char* Claims : {R"({})", R"({"aud":"apps"})", R"({"aud":[]})", R"({"aud":["app"],"azp":"x"})",
                               R"({"aud":{"app":1}})"})
        EXPECT_TRUE(Says(RefusalOfClaims(Claims, Audience), "another client")) << Claims;

    const TZnOpenIDChecks Times{.Times = true, .ClockSkew = 60};
    EXPECT_EQ(RefusalOfClaims("{\"exp\":" + In(10) + "}", Times), "");
    EXPECT_EQ(RefusalOfClaims("{\"exp\":" + In(-30) + ",\"nbf\":" + In(30) + "}", Times), "");
    for (const std::string& Claims :
         {"{\"exp\":" + In(-90) + "}", std::string("{}"), std::string(R"({"exp":"2999"})")})
        EXPECT_TRUE(Says(RefusalOfClaims(Claims, Times), "expired")) << Claims;
    EXPECT_TRUE(
        Says(RefusalOfClaims("{\"exp\":" + In(900) + ",\"nbf\":" + In(120) + "}", Times), "not valid yet"));

    const TZnOpenIDChecks Nonce{.Nonce = true};
    EXPECT_EQ(RefusalOfClaims(R"({"nonce":"st+ate"})", Nonce), "");
    EXPECT_EQ(RefusalOfClaims(R"({"nonce":"st ate"})", Nonce), ""); // as from a query
    EXPECT_TRUE(Says(RefusalOfClaims("{}", Nonce), "another request"));
    EXPECT_TRUE(Says(RefusalOfClaims(R"({"nonce":"St+ate"})", Nonce), "another request"));
}

TEST_F(JWT, IsConfiguredByWhatItsFlowNeeds)
{
    EXPECT_FALSE(OIDC.GetConfigured());
    OIDC.SetClientId("app");
    Server.SetLogonUrl("https://idp.example/authorize");
    EXPECT_TRUE(OIDC.GetConfigured());
    EXPECT_EQ(OIDC.GetAuthorizeUrl(), "https://idp.example/authorize");
    EXPECT_EQ(Server.GetLogonUrl(), "/https://idp.example/authorize");

    OIDC.SetTokenUrl("https://idp.example/token");
    OIDC.SetClientSecret("secret");
    EXPECT_FALSE(OIDC.GetConfigured());
    OIDC.AddRedirectUri("https://App.example/Area/back.html");
    EXPECT_TRUE(OIDC.GetConfigured());
    EXPECT_THROW(OIDC.AddRedirectUri("https://app.example/area/other.html"), EListError);

    std::string Uri;
    EXPECT_TRUE(OIDC.IsRedirectUri("https://app.example", "area", Uri));
    EXPECT_EQ(Uri, "https://App.example/Area/back.html");
    EXPECT_FALSE(OIDC.IsRedirectUri("https://app.example", "", Uri));
    EXPECT_THROW(OIDC.AddKeys(Signer().KeySet("one")), EListError);
}

} // namespace
