// The toolbar's publish button against the publish-server stand-in.
#include "CrewLink.h"
#include "support/AppTesting.h"
#include "support/FakePrompts.h"
#include "support/ProjectFixtures.h"
#include "support/PublishTesting.h"
#include "support/StoreTesting.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include "DXFSettings.h"
#include "ExportCommands.h"
#include "MainWindow.h"
#include "MotorLibrary.h"
#include "PdfPrinter.h"
#include "PublishButton.h"
#include "PublishClient.h"
#include "PublishSettings.h"
#include "QtText.h"

#include "PublishStandIn.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPromise>
#include <QSignalSpy>
#include <QToolButton>

#include <QCoroFuture>

#include <gtest/gtest.h>

namespace rig::app {
namespace {

using namespace std::chrono_literals;
using testing::FakePrompts;
using testing::standInKey;
using testserver::PublishStandIn;
using testserver::Route;

const QString untouched = QStringLiteral("clipboard before the press");

class PublishButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        settings = std::make_unique<PublishSettings>(std::make_unique<MemorySecretStore>());
        settings->setServer(server.baseUrl());
        settings->setKey(standInKey);
        store = testing::makeStore();
        store->setDelays({1h, 1h, 1h});
        store->crewLink().setPublishing(settings.get(), &client);
        store->crewLink().setDownloadUploader([this](Project, QString token) -> QCoro::Task<void> {
            uploadedTokens.push_back(token);
            co_return;
        });
        store->setProject(fixtures::projectWith({fixtures::flownArray("Main L", {"ALL", "Main"}, 4)}));
        button = std::make_unique<PublishButton>(*store);
        button->show();
        QApplication::clipboard()->setText(untouched);
    }

    testing::TempAppPaths paths;
    testing::FakePrompts prompts; // any panel or prompt would fail the test
    test::TempDir files;
    PublishStandIn server{standInKey};
    PublishClient client;
    std::unique_ptr<PublishSettings> settings;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<PublishButton> button;
    QStringList uploadedTokens;

    // The main window around the store, for presses from its toolbar.
    MainWindow& makeWindow() {
        MainWindow::Parts parts;
        parts.crewPreview = {
            [](const CrewDoc&, bool, QWidget* parent) -> QWidget* { return new QLabel(parent); },
            [](QWidget*, const CrewDoc&, bool) {}};
        exports = std::make_unique<ExportCommands>(*store, dxf, printer, reveal);
        parts.exports = exports.get();
        window = std::make_unique<MainWindow>(*store, library, std::move(parts));
        window->show();
        return *window;
    }
    MotorLibrary library;
    DXFSettings dxf;
    PdfPrinter printer;
    testing::NoReveal reveal;
    std::unique_ptr<ExportCommands> exports; // made with the store
    std::unique_ptr<MainWindow> window;
};

// One press at a time; the link reaches the clipboard even when the button goes away meanwhile.
TEST_F(PublishButtonTest, APressRunsOnceToItsEndAndCopiesTheLink) {
    testserver::Fault slow;
    slow.delay = 300ms;
    server.setFault(Route::Publish, slow);
    CrewLink& controller = store->crewLink();
    QSignalSpy finished(&controller, &CrewLink::pressFinished);
    button->button()->click();
    EXPECT_TRUE(controller.isPressing());
    EXPECT_FALSE(button->button()->isEnabled());
    button->button()->click();
    controller.press();
    EXPECT_FALSE(PublishButton(*store).button()->isEnabled()) << "one publish per store";
    button.reset(); // the window's content changed
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_EQ(server.requests(Route::Publish).size(), 1);
    ASSERT_TRUE(store->project().share.has_value());
    const QString link = toQ(store->project().share->url);
    EXPECT_EQ(link, server.baseUrl() + "/c/" + server.tokens()[0]);
    EXPECT_EQ(QApplication::clipboard()->text(), link);
    EXPECT_EQ(uploadedTokens, QStringList{server.tokens()[0]});
    EXPECT_FALSE(store->filePath().has_value()) << "an untitled project is not saved";
}

TEST_F(PublishButtonTest, AnotherProjectOpenedMeanwhileIsLeftAloneAndSoIsTheClipboard) {
    QSignalSpy finished(&store->crewLink(), &CrewLink::pressFinished);
    testserver::Fault slow;
    slow.delay = 300ms;
    server.setFault(Route::Publish, slow);
    Project other = fixtures::projectWith({fixtures::groundStack("Subs", {"ALL", "Subs"})});
    const QString file = fromPath(files.write("other.qvrig", other.fileText()));
    button->button()->click();
    prompts.answerSave(Prompts::SaveAnswer::dontSave);
    store->openProject(file, true);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(store->project().share.has_value());
    EXPECT_EQ(Project::fromText(testing::readText(file).toStdString()), other);
    EXPECT_TRUE(uploadedTokens.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), untouched);
}

// A server address typed with another scheme than http or https sends nothing.
TEST_F(PublishButtonTest, AnAddressOfAnotherSchemeSendsNothing) {
    QSignalSpy finished(&store->crewLink(), &CrewLink::pressFinished);
    const QString port = QString::number(server.port());
    for (const QString& address : {"ftp://127.0.0.1:" + port, "httpx://127.0.0.1:" + port}) {
        settings->setServer(address);
        const qsizetype presses = finished.size();
        button->button()->click();
        ASSERT_TRUE(testing::waitFor([&] { return finished.size() > presses; }, 20000));
        EXPECT_EQ(store->errorMessage(), "Invalid server address.") << address.toStdString();
        EXPECT_FALSE(store->project().share.has_value());
        EXPECT_EQ(QApplication::clipboard()->text(), untouched);
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

// A crew link that is not a plain https address (http only within the local network) ends the
// press: nothing is stored, uploaded or copied.
TEST_F(PublishButtonTest, AHostileCrewLinkChangesNothing) {
    QSignalSpy finished(&store->crewLink(), &CrewLink::pressFinished);
    const Project before = store->project();
    for (const QString& url :
         {QString("javascript:alert(1)//"), QString("https://rig.example/c/t\u202Egnp.exe"),
          QString("https://rig.example/c/t\u2028x"), QString("https://rig.example/c/t\u0007"),
          QString("https://rig.example/c/%E2%80%AE"), QString("http://203.0.113.9/c/t"),
          QString("https://rig.example/c/t") + QChar(0x200B), QString("httpx://rig.example/c/t"),
          QString("https-evil://rig.example/c/t"), QString("ftp://rig.example/c/t"),
          QString("file:///etc/passwd")}) {
        SCOPED_TRACE(url.toStdString());
        server.setFault(Route::Publish,
                        testing::answering(200, QJsonDocument(QJsonObject{{"token", "t"}, {"url", url}})
                                                    .toJson(QJsonDocument::Compact)));
        button->button()->click();
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(store->errorMessage(),
                  "The server\u2019s answer could not be read: the crew link is not a valid https address.");
        EXPECT_EQ(store->project(), before);
        EXPECT_EQ(QApplication::clipboard()->text(), untouched);
    }
    EXPECT_TRUE(uploadedTokens.isEmpty());

    // Nor is such a link from a project file named in the help: it might be markup.
    Project stored = before;
    stored.share = ShareInfo{"t", "<b>javascript:x</b>", fixtures::testDate(), {}, {}, std::nullopt};
    store->setProject(stored);
    ASSERT_TRUE(testing::changesShown(*store));
    EXPECT_EQ(button->button()->toolTip(),
              "Updates the crew link \u2013 the link is copied to the clipboard.");
    stored.share->url = "https://rig.example/c/t";
    store->setProject(stored);
    ASSERT_TRUE(testing::changesShown(*store));
    EXPECT_EQ(button->button()->toolTip(),
              "Updates https://rig.example/c/t \u2013 the link is copied to the clipboard.");
}

// A link with a user or password part reads as one host and opens another; one far longer
// than any real link runs off the page. The stand-in hands out such links as its own.
TEST_F(PublishButtonTest, ALinkWithAUserPartOrBeyondTheLengthLimitChangesNothing) {
    QSignalSpy finished(&store->crewLink(), &CrewLink::pressFinished);
    const Project before = store->project();
    // "<base>/c/<22-character token>": 2,049 characters in all.
    const QString longBase = "https://rig.example/" + QString(2049 - 20 - 25, u'a');
    for (const QString& base :
         {QString("https://crew.example.com@evil.example"), QString("https://:secret@crew.example.com"),
          QString("https://crew.example.com:443@evil.example"), QString("https://@crew.example.com"),
          QString("https://crew%40example.com@evil.example"),
          QString("https://crew.example.com%40evil.example"), longBase,
          "https://rig.example/" + QString(5'000'000, u'a')}) {
        SCOPED_TRACE(base.left(60).toStdString());
        server.setPublicBase(base);
        store->setErrorMessage(std::nullopt);
        button->button()->click();
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(store->errorMessage(), publishText::badCrewLink);
        EXPECT_TRUE(store->project() == before);
        EXPECT_TRUE(QApplication::clipboard()->text() == untouched);
    }
    EXPECT_TRUE(uploadedTokens.isEmpty());

    // 2,048 characters are still a link.
    server.setPublicBase(longBase.chopped(1));
    store->setErrorMessage(std::nullopt);
    button->button()->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    ASSERT_TRUE(store->project().share.has_value());
    EXPECT_EQ(store->project().share->url.size(), 2048u);
    EXPECT_EQ(QApplication::clipboard()->text(), toQ(store->project().share->url));
}

// The project's link was deleted on the server (from another computer, or the server was
// reset): every update fails alike. The alert offers a new link; only the user's choice
// makes one, and it then takes the old one's place everywhere.
TEST_F(PublishButtonTest, ALinkGoneFromTheServerIsReplacedOnlyWhenTheUserChooses) {
    QAbstractButton* publish = makeWindow().toolbar().publish->button();
    QSignalSpy finished(&store->crewLink(), &CrewLink::pressFinished);
    const auto press = [&](qsizetype presses) {
        publish->click();
        // A press chosen in its alert may have followed already.
        ASSERT_TRUE(testing::waitFor([&] { return finished.size() >= presses; }, 20000)) << presses;
    };
    const QString file = fromPath(files.path() / "show.qvrig");
    ASSERT_TRUE(store->writeProject(file));
    press(1);
    const QString gone = server.tokens().at(0);
    ASSERT_EQ(toQ(store->project().share->token), gone);
    PublishClient elsewhere;
    testing::runTask(elsewhere.deleteServerLink(gone, server.baseUrl(), standInKey));
    ASSERT_TRUE(server.tokens().isEmpty());
    const Project published = store->project();
    QApplication::clipboard()->setText(untouched);

    // "OK", or the project no longer holding that link when the answer comes: nothing new.
    prompts.answerAlert(false);
    press(2);
    ASSERT_TRUE(testing::waitFor([&] { return prompts.count(FakePrompts::Kind::alert) == 1; }));
    EXPECT_EQ(prompts.last(FakePrompts::Kind::alert).text, "Publishing failed: Unknown link");
    EXPECT_EQ(prompts.last(FakePrompts::Kind::alert).detail, "Publish Under a New Link");
    prompts.answerAlert(true, [&] { store->setProject(fixtures::projectWith({})); });
    press(3);
    ASSERT_TRUE(testing::waitFor([&] { return prompts.count(FakePrompts::Kind::alert) == 2; }));
    store->setProject(published);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 3);
    EXPECT_TRUE(server.tokens().isEmpty());
    EXPECT_EQ(server.requests(Route::Publish).size(), 3);
    EXPECT_EQ(QApplication::clipboard()->text(), untouched);

    // Chosen: published as the first time, under a new link that replaces the old one.
    prompts.answerAlert(true);
    press(4);
    ASSERT_TRUE(testing::waitFor([&] { return finished.size() == 5; }, 20000));
    ASSERT_EQ(server.tokens().size(), 1);
    const QString fresh = server.tokens().at(0);
    EXPECT_FALSE(server.requests(Route::Publish).back().body.contains("\"token\""));
    ASSERT_TRUE(store->project().share.has_value());
    EXPECT_EQ(toQ(store->project().share->token), fresh);
    EXPECT_EQ(toQ(store->project().share->url), server.baseUrl() + "/c/" + fresh);
    EXPECT_TRUE(store->project().share->changes.empty());
    EXPECT_EQ(QApplication::clipboard()->text(), toQ(store->project().share->url));
    EXPECT_EQ(uploadedTokens.back(), fresh);
    EXPECT_FALSE(store->isDirty());
    const QString saved = testing::readText(file);
    EXPECT_EQ(toQ(Project::fromText(saved.toStdString()).share->token), fresh);
    EXPECT_FALSE(saved.contains(gone));
    EXPECT_EQ(prompts.count(FakePrompts::Kind::alert), 3);

    // The next update goes to the new link as any other.
    press(6);
    EXPECT_EQ(server.tokens(), QStringList{fresh});
    EXPECT_TRUE(server.requests(Route::Publish).back().body.contains(fresh.toUtf8()));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.count(FakePrompts::Kind::alert), 3);

    // A first publish that is not found has no link to replace: a plain alert.
    Project unpublished = store->project();
    unpublished.share.reset();
    store->setProject(unpublished);
    server.setFault(Route::Publish, testing::answering(404, R"({"error":"Unknown link"})"));
    press(7);
    ASSERT_TRUE(testing::waitFor([&] { return prompts.count(FakePrompts::Kind::alert) == 4; }));
    EXPECT_EQ(prompts.last(FakePrompts::Kind::alert).detail, QString());
}

// Quitting while a publish runs: the unsaved changes are asked about first, then the publish;
// "Finish, Then Quit" keeps the window answering until the download files are uploaded, then
// quits without asking again and keeps the new link with the rest of the work.
TEST_F(PublishButtonTest, AQuitWhilePublishingAsksOnceAndWaitsForTheDownloadFiles) {
    using Kind = FakePrompts::Kind;
    // The upload ends when the test ends it (a promise: a private signal such as QTimer's
    // cannot be awaited without binding its tag to null).
    QPromise<void> uploaded;
    uploaded.start();
    bool uploading = false;
    store->crewLink().setDownloadUploader([&](Project, QString token) -> QCoro::Task<void> {
        uploading = true;
        co_await uploaded.future();
        uploadedTokens.push_back(token);
    });
    MainWindow& w = makeWindow();
    QSignalSpy closed(&w, &MainWindow::closed);
    w.toolbar().publish->button()->click();
    // The link is stored before the downloads go: from then on the project stays as it is, so
    // a second quit has no new changes to ask about.
    ASSERT_TRUE(testing::waitFor([&] { return uploading; }));
    prompts.answerSave(Prompts::SaveAnswer::dontSave);
    prompts.answerQuitWhileRunning(Prompts::QuitAnswer::cancel);
    w.close();
    ASSERT_TRUE(testing::waitFor([&] { return prompts.count(Kind::quitWhileRunning) == 1; }));
    EXPECT_EQ(prompts.shown().front().kind, Kind::saveChanges);
    EXPECT_EQ(prompts.last(Kind::quitWhileRunning).text,
              "Quit while the crew link is still being published?");

    prompts.answerQuitWhileRunning(Prompts::QuitAnswer::finishFirst);
    w.close();
    ASSERT_TRUE(testing::waitFor([&] { return w.quitsWhenDone(); }));
    EXPECT_TRUE(w.toolbar().finishing->isVisible() && w.isVisible());
    uploaded.finish();
    ASSERT_TRUE(testing::waitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(uploadedTokens, server.tokens());
    EXPECT_EQ(prompts.count(Kind::saveChanges), 1);
    EXPECT_TRUE(testing::readText(store->recovery().copyPath()).contains(server.tokens().value(0)));
}

// One answer per question per quit, also when a publish stores its link meanwhile; a failed
// publish stops "Finish, Then Quit" so its alert can be read.
TEST_F(PublishButtonTest, APublishAnsweringDuringAQuitAsksNothingTwiceAndAFailureStopsIt) {
    using Kind = FakePrompts::Kind;
    QPromise<void> uploaded;
    uploaded.start();
    store->crewLink().setDownloadUploader(
        [&](Project, QString) -> QCoro::Task<void> { co_await uploaded.future(); });
    MainWindow& w = makeWindow();
    QSignalSpy closed(&w, &MainWindow::closed);
    const auto publishAndQuit = [&](Prompts::QuitAnswer answer, std::function<void()> whileOpen = {}) {
        w.toolbar().publish->button()->click();
        prompts.answerQuitWhileRunning(answer, std::move(whileOpen));
        w.actions().quit->trigger();
    };

    server.setFault(Route::Publish, testing::answering(503, R"({"error":"Down for maintenance"})", 500ms));
    prompts.answerSave(Prompts::SaveAnswer::dontSave);
    publishAndQuit(Prompts::QuitAnswer::finishFirst);
    ASSERT_TRUE(testing::waitFor([&] { return prompts.count(Kind::alert) == 1; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible() && closed.count() == 0 && !w.quitsWhenDone());

    server.setFault(Route::Publish, testing::answering(std::nullopt, {}, 1500ms));
    publishAndQuit(Prompts::QuitAnswer::cancel, [&] {
        EXPECT_TRUE(testing::waitFor([&] { return store->project().share.has_value(); }));
    });
    ASSERT_TRUE(testing::waitFor([&] { return prompts.count(Kind::quitWhileRunning) == 2; }));
    prompts.answerQuitWhileRunning(Prompts::QuitAnswer::quitNow);
    w.actions().quit->trigger();
    ASSERT_TRUE(testing::waitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(prompts.count(Kind::saveChanges), 1);
    EXPECT_EQ(prompts.count(Kind::quitWhileRunning), 3);
    EXPECT_TRUE(testing::readText(store->recovery().copyPath()).contains(server.tokens().value(0)));
    uploaded.finish();
    EXPECT_TRUE(testing::waitFor([&] { return !store->crewLink().isPressing(); }));
}

} // namespace
} // namespace rig::app
