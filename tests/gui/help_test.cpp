/*
 * Checks the help manual and its window. Every help context used by the options dialog, the list
 * view and the command table must have exactly one topic in the manual, and each topic's text must
 * hold that topic alone. A TfmHelp is built over a RecordingDesktop, which records the URLs handed
 * to the desktop instead of opening them. That lets the tests check that the window scrolls to the
 * topic asked for, and that web links leave the browser while in-page anchors stay in it.
 */
#include <algorithm>

#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

#include "commands.h"
#include "gui_test_support.h"
#include "help.h"

using namespace trimora::gui;

// Each slot is independent; the two window tests build their own TfmHelp and desktop.
class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void everyHelpContextHasOneTopic();
    void topicTextIsThatTopicOnly();
    void windowOpensAtTheTopic();
    void webLinksGoToTheDesktop();
};

namespace {
// The options dialog's help contexts, and the list view's.
const QList<int> DialogContexts = {11000, 11050, 11010, 11020, 11030, 11040, 11060, 11070,
                                   13000, 13040, 14000, 15000, 15010, 15020, 15030};
}  // namespace

void HelpTest::everyHelpContextHasOneTopic() {
    // The expected contexts are the dialog's fixed ones, the list view's, and every nonzero
    // HelpContext in the command table, so a command added with a context but without a topic
    // fails here.
    QList<int> expected = DialogContexts;
    expected << ListViewHelpContext;
    for (const CommandSpec& spec : CommandTable())
        if (spec.HelpContext != 0) expected << spec.HelpContext;
    QList<int> found = ManualHelpContexts();
    // Both lists are sorted before comparing, so manual order does not matter but a duplicate or
    // missing context does.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    QCOMPARE(found, expected);
    for (int context : expected) QVERIFY2(!HelpContextText(context).isEmpty(), qPrintable(QString::number(context)));
    // Context 0 and an unknown number both give empty text rather than some default topic.
    QVERIFY(HelpContextText(0).isEmpty());
    QVERIFY(HelpContextText(12345).isEmpty());
}

void HelpTest::topicTextIsThatTopicOnly() {
    const QString compress = HelpContextText(10030);
    QVERIFY(compress.startsWith(QLatin1String("<h3")));
    QVERIFY(compress.contains(QLatin1String("Compress Files")));
    // The text must stop before the next topic's anchor and hold a single heading, so one topic
    // never runs into the next.
    QVERIFY(!compress.contains(QLatin1String("name=\"10040\"")));
    QCOMPARE(compress.count(QLatin1String("<h")), 1);
    // The last topic ends with the document.
    const QString last = HelpContextText(15030);
    QVERIFY(last.contains(QLatin1String("AutoSave/AutoLoad")));
    // The last topic has no following heading to end at, so it must stop before the document's
    // closing tags.
    QVERIFY(!last.contains(QLatin1String("</body>")));
}

void HelpTest::windowOpensAtTheTopic() {
    trimora::test::RecordingDesktop desktop;
    TfmHelp help(desktop);
    help.resize(500, 300);
    // ShowTopic(0) opens the manual at its start, with the scroll bar at the top.
    help.ShowTopic(0);
    QTextBrowser* browser = help.Browser();
    QCOMPARE(browser->verticalScrollBar()->value(), 0);
    QVERIFY(browser->toPlainText().contains(QLatin1String("Getting started")));
    help.ShowTopic(15030);
    QCOMPARE(browser->source().fragment(), QStringLiteral("15030"));
    // QTRY because scrolling to the fragment can happen after ShowTopic returns.
    QTRY_VERIFY(browser->verticalScrollBar()->value() > 0);
    const int atTheEnd = browser->verticalScrollBar()->value();
    help.ShowTopic(10030);
    // Going back to an earlier topic scrolls up again, so the window scrolls both ways.
    QTRY_VERIFY(browser->verticalScrollBar()->value() < atTheEnd);
    QVERIFY(desktop.Opened.empty());
}

void HelpTest::webLinksGoToTheDesktop() {
    trimora::test::RecordingDesktop desktop;
    TfmHelp help(desktop);
    help.ShowTopic(0);
    const QUrl before = help.Browser()->source();
    // A web address is handed to the desktop once, and the browser's page stays where it was.
    emit help.Browser()->anchorClicked(QUrl(QStringLiteral("https://www.kestrova.com/trimora/")));
    QCOMPARE(desktop.Opened.size(), size_t(1));
    QCOMPARE(help.Browser()->source(), before);
    // An in-page anchor is followed inside the browser and does not reach the desktop.
    emit help.Browser()->anchorClicked(QUrl(QStringLiteral("#11000")));
    QCOMPARE(help.Browser()->source().fragment(), QStringLiteral("11000"));
    QCOMPARE(desktop.Opened.size(), size_t(1));
}

QTEST_MAIN(HelpTest)
#include "help_test.moc"
