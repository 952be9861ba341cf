#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/integration/zn/ServedSite.h"
#include "tests/support/RawClient.h"
#include "tools/zn/AccessFormats.h"

namespace Zn
{
namespace
{

std::vector<std::string> LinesOf(const std::filesystem::path& AFile)
{
    std::vector<std::string> Lines;
    std::ifstream File(AFile);
    for (std::string Line; std::getline(File, Line);)
        Lines.push_back(Line);
    return Lines;
}

/// The line is written when the answer has left.
std::vector<std::string> WaitForLines(const std::filesystem::path& AFile, std::size_t ACount)
{
    for (int Step = 0; Step < 3000 && LinesOf(AFile).size() < ACount; ++Step)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return LinesOf(AFile);
}

} // namespace

TEST(AccessFormats, KeepSecretsOutAndEachRequestOnItsLine)
{
    TAccessRecord Record;
    Record.Time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'772'629'506'123));
    Record.RemoteIp = "192.0.2.1";
    Record.Method = "GET";
    Record.Path = "/a\"b\\\n c";
    Record.HasQuery = true;
    Record.Status = 206;
    Record.Bytes = 65536;
    Record.Duration = std::chrono::microseconds(412);
    Record.Id = "id-1";
    Record.User = "ada\x1b[2J b";
    Record.Protocol = "HTTP/1.1";
    Record.UserAgent = "x\" 500 \xe4\r\n\x7f";
    EXPECT_EQ(FormatAccessLine(Record),
              "2026-03-04T13:05:06.123Z 192.0.2.1 GET /a\"b\\x5C\\x0A\\x20c?... 206 65536 0.412 ms\n");
    EXPECT_EQ(FormatCombined(Record), "192.0.2.1 - ada\\x1B[2J\\x20b [04/Mar/2026:13:05:06 +0000] \"GET "
                                      "/a\\\"b\\\\\\x0A c?... HTTP/1.1\" 206 65536 "
                                      "\"-\" \"x\\\" 500 \\xE4\\x0D\\x0A\\x7F\" \"id-1\"\n");
    EXPECT_EQ(FormatJson(Record), "{\"time\":\"2026-03-04T13:05:06.123Z\",\"id\":\"id-1\",\"client\":\"192.0."
                                  "2.1\",\"user\":\"ada\\u001B[2J "
                                  "b\",\"method\":\"GET\",\"path\":\"/a\\\"b\\\\\\u000A "
                                  "c\",\"query\":true,\"protocol\":\"HTTP/1.1\",\"status\":206,"
                                  "\"bytes\":65536,\"duration_ms\":0.412,\"referer\":null,\"user_agent\":"
                                  "\"x\\\" 500 \\u00E4\\u000D\\u000A\\u007F\"}\n");
    for (const auto& [Url, Expected] :
         std::map<std::string, std::string>{{"https://a.example/p?token=1#x", "https://a.example/p?..."},
                                            {"https://u:secret@a.example/p@q#x", "https://a.example/p@q"},
                                            {"https://u:p@ss@a.example", "https://a.example"},
                                            {"/p?secret", "/p?..."}})
        EXPECT_EQ(WithoutSecrets(Url), Expected);
}

TEST(AccessLog, TellsEachRequestInAFileThatCanBeRotated)
{
    TTemporaryFolder Place;
    Place.Write("site/page.txt", "a page");
    const auto Log = Place.Path() / "access.log";
    TServedSite Site(Place.Path() / "site",
                     {"--access-log", Log.string(), "--log-format", "json", "--trusted-proxy", "127.0.0.1"});
    const std::vector<std::string> Given{
        "-H", "X-Request-Id: edge-17", "-H", "Referer: http://u:p@a/b?c", "-A", "agent"};
    EXPECT_EQ(Site.Get("page.txt?password=1", Given)["x-request-id"], "edge-17");
    ASSERT_EQ(WaitForLines(Log, 1).size(), 1U); // else the next request's line may come first
    const std::string Own = Site.Get("nothing", {"-H", "X-Request-Id: not one!"})["x-request-id"];
    EXPECT_EQ(Own.size(), 25U) << Own;

    auto Lines = WaitForLines(Log, 2);
    ASSERT_EQ(Lines.size(), 2U);
    EXPECT_NE(Lines[0].find(
                  "\"id\":\"edge-17\",\"client\":\"127.0.0.1\",\"user\":null,\"method\":\"GET\",\"path\":\"/"
                  "page.txt\",\"query\":true,\"protocol\":\"HTTP/1.1\",\"status\":200,"),
              std::string::npos)
        << Lines[0];
    EXPECT_NE(Lines[0].find("\"referer\":\"http://a/b?...\",\"user_agent\":\"agent\"}"), std::string::npos)
        << Lines[0];
    EXPECT_NE(Lines[1].find("\"id\":\"" + Own + "\""), std::string::npos) << Lines[1];

    std::filesystem::rename(Log, Place.Path() / "access.log.1");
    Site.Process().Signal(SIGHUP);
    ASSERT_TRUE(Site.Process().WaitForOutput("Reloaded.", cPatience)) << Site.Process().Errors();
    Site.Get("page.txt");
    EXPECT_EQ(WaitForLines(Log, 1).size(), 1U);
    EXPECT_EQ(LinesOf(Place.Path() / "access.log.1").size(), 2U);
    EXPECT_EQ(Site.Process().Errors(), "");
}

TEST(AccessLog, WhatCannotBeWrittenEndsTheStart)
{
    TTemporaryFolder Place;
    TChildProcess Process(
        {ZN_PROGRAM, "serve", Place.Path().string(), "--access-log", "/no/such/folder/log"});
    EXPECT_EQ(Process.WaitForExit(cPatience), 1);
    EXPECT_NE(Process.Errors().find("Cannot write the access log /no/such/folder/log: "), std::string::npos);
}

} // namespace Zn
