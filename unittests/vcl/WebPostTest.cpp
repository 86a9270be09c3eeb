// TWebPost against a loopback server reached through the machine's host map: the update query
// with its path and user agent, the failures (a status that is not 2xx, a refused connection, off
// line before any socket, another protocol, no answer in time), form items, and the main thread's
// queue served while the caller waits.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/WebPost.h"
#include "unittests/support/HttpServer.h"
#include "unittests/support/Headless.h"

namespace {

constexpr const char* kPostHost = "www.korvane.example";
constexpr const char* kReply = "DownLoadURL=http://www.korvane.example/files/1.0.9.rar<br/>Version=1.0.9<br/>";

struct WebPostTest : ::testing::Test {
    testsupport::HttpServer server;
    sim::ScopedMachine machine{sim::MachineBuilder().Host(kPostHost, server.Address()).Build()};
    std::unique_ptr<TWebPost> post = std::make_unique<TWebPost>(nullptr);

    WebPostTest() {
        post->Server = kPostHost;
        post->Action = "/file_compare.asp?FWNAME=KV3X0108";
        server.SetUpdateReply(kReply);
    }
};

TEST_F(WebPostTest, TheUpdateQueryReachesTheMappedHostWithItsPathAndAgent) {
    const AnsiString reply = post->Execute();
    EXPECT_FALSE(post->Failed) << post->ErrorText().str();
    EXPECT_EQ(post->StatusCode, 200);
    EXPECT_EQ(reply.str(), kReply);
    EXPECT_EQ(post->GetUrl().str(), "http://www.korvane.example/file_compare.asp?FWNAME=KV3X0108");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/file_compare.asp?FWNAME=KV3X0108");
    EXPECT_EQ(requests[0].userAgent, "WebPost");
    EXPECT_EQ(requests[0].body, "");

    // An empty firmware name is still a query.
    post->Action = "/file_compare.asp?FWNAME=";
    post->Execute();
    EXPECT_FALSE(post->Failed);
    EXPECT_EQ(server.Requests().back().target, "/file_compare.asp?FWNAME=");
}

TEST_F(WebPostTest, FormItemsArePostedEncoded) {
    TWebPostItem* item = post->PostItems->Add();
    item->Name = "sn list";
    item->Value = "A B&C=D";
    post->PostItems->Add()->Name = "lang";
    post->Execute();
    ASSERT_FALSE(post->Failed);
    EXPECT_EQ(server.Requests().back().body, "sn+list=A+B%26C%3DD&lang=");
    EXPECT_EQ(server.Requests().back().contentType, "application/x-www-form-urlencoded");
}

TEST_F(WebPostTest, EveryFailureIsReportedAndGivesNoBody) {
    // A status that is not 2xx.
    server.SetUpdateReply("Not here", 404);
    EXPECT_EQ(post->Execute(), "");
    EXPECT_TRUE(post->Failed);
    EXPECT_EQ(post->StatusCode, 404);

    // A refused connection: the host maps to a port where nothing listens any more.
    std::string gone;
    {
        testsupport::HttpServer closed;
        gone = closed.Address();
    }
    machine->MapHost(kPostHost, gone);
    EXPECT_EQ(post->Execute(), "");
    EXPECT_TRUE(post->Failed);
    EXPECT_EQ(post->StatusCode, 0);

    // Another protocol is never spoken.
    machine->MapHost(kPostHost, server.Address());
    post->Server = "ftp://www.korvane.example";
    EXPECT_EQ(post->Execute(), "");
    EXPECT_TRUE(post->Failed);
    EXPECT_NE(post->ErrorText().str().find("ftp"), std::string::npos);
}

TEST(WebPostOffLine, FailsBeforeAnySocketOpens) {
    testsupport::HttpServer server;
    sim::ScopedMachine machine(sim::MachineBuilder().Host(kPostHost, server.Address()).Online(false).Build());
    TWebPost post(nullptr);
    post.Server = kPostHost;
    post.Action = "/file_compare.asp?FWNAME=KV3X0108";
    EXPECT_EQ(post.Execute(), "");
    EXPECT_TRUE(post.Failed);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(WebPostTest, AServerThatDoesNotAnswerInTimeFails) {
    EXPECT_EQ(post->TimeoutMs, 30000u);
    EXPECT_EQ(post->ConnectTimeoutMs, 10000u);
    server.HoldUpdateReply();
    post->TimeoutMs = 200;  // the bound, made short for the test
    EXPECT_EQ(post->Execute(), "");
    EXPECT_TRUE(post->Failed);
    server.Release();
}

TEST_F(WebPostTest, TheMainThreadQueueIsServedWhileThePostWaits) {
    // A worker that needs the main thread before the server answers: without the queue served
    // during the post, neither would ever go on.
    server.HoldUpdateReply();
    std::atomic<bool> ranOnMain{false};
    std::thread worker([&] {
        server.WaitUntilHeld();
        vcl::SendToMainThread([&] { ranOnMain = vcl::IsMainThread(); });
        server.Release();
    });
    const AnsiString reply = post->Execute();
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_FALSE(post->Failed);
    EXPECT_EQ(reply.str(), kReply);
}

}  // namespace
