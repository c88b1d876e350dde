// The main window through its real widgets: commands from keys, menus and
// clicks, the status bar, drops, runs off the window's thread, the command
// line and the automatic list. Message boxes, file dialogs and the
// desktop's "open" are answered by ScriptedDialogs and RecordingDesktop.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QtTest>

#include "app_paths.h"
#include "data_folder.h"
#include "default_rules.h"
#include "file_list.h"
#include "file_list_model.h"
#include "gui_test_support.h"
#include "isolated_home.h"
#include "log_window.h"
#include "main_window.h"
#include "report.h"
#include "settings_store.h"
#include "status_panel.h"
#include "tip_window.h"

using namespace trimora;
using namespace trimora::gui;
using trimora::test::ScriptedDialogs;

namespace {

namespace fs = std::filesystem;
using enum CommandId;

// Every site page starts with this text; its indented lines ("\n  ") are how the tests tell an
// untouched file (still has them) from a compressed one (none left).
const std::string Page = "<html>\n  <body>\n    <p class=\"x\">Hello   there</p>\n  </body>\n</html>\n";

// Sorted so it compares directly with Everything() and with sorted expected lists, whatever the
// command table's order.
QStringList EnabledCommands(TfmMain& window) {
    QStringList enabled;
    for (const CommandSpec& spec : CommandTable())
        if (window.Action(spec.Id)->isEnabled()) enabled << QLatin1String(spec.Name);
    enabled.sort();
    return enabled;
}

QStringList Everything() {
    QStringList names;
    for (const CommandSpec& spec : CommandTable()) names << QLatin1String(spec.Name);
    names.sort();
    return names;
}

// Takes the list by value, so the caller's list is left unchanged; removeAll drops every copy of
// each name, and a name not present is ignored.
QStringList Without(QStringList names, const QStringList& removed) {
    for (const QString& name : removed) names.removeAll(name);
    return names;
}

// The Status column's text as the model shows it, which is what a user reads, not the entry's
// enum.
QString Status(TfmMain& window, int row) {
    return window.Model()->index(row, ColumnStatus).data().toString();
}

// Sends a drag of local files onto a widget and drops it where accepted,
// the way a file manager's drag arrives.
bool DropFiles(QWidget* target, const QStringList& paths) {
    // The events only point at this data, and it lives on the stack until after the last send.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    // The middle of the widget's own rect, so the events land inside it whatever its size.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the drag here, as it would for a real drag, and the drop counts as not
    // taken.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    // Only a drop that was accepted and ended as a copy counts; any other action returns false.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

}  // namespace

// init gives each slot a fresh isolated home, scripted dialogs and a recording desktop. Most tests
// then Open a window, fill it with MakeSite and AddSite, and drive it through actions, keys or
// mouse clicks, reading back the list, the model and the recorded dialogs.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void columnTexts_data();
    void columnTexts();
    void enablingTable_data();
    void enablingTable();
    void statusBarSumsTheSelection_data();
    void statusBarSumsTheSelection();
    void statusBarAfterACompressRun();
    void pageThatFailsItsCheckShowsTheDifference();
    void captionFollowsTheListFile();
    void helpModeShowsTopicsInsteadOfRunning();
    void dropOnEachTarget_data();
    void dropOnEachTarget();
    void dragOutOffersTheSelectedFilesInListOrder();
    void compressThenEscapeStopsBetweenFiles();
    void restoreAllAndRemoveBackups();
    void syncNeedsItsOptions();
    void batchRunCompressesAndEnds_data();
    void batchRunCompressesAndEnds();
    void batchRunOfTheProgram();
    void restoreSwitchNeedsNoDisplay();
    void authorSwitchOpensNoWindow();
    void automaticListRoundTrip();
    void closePromptWithoutAutomaticList();
    void argumentsThatAreNoListsAreNeverSavedOver_data();
    void argumentsThatAreNoListsAreNeverSavedOver();
    void batchRunTakesPagesAndFolders();
    void listFileThatBecameANoteIsNeitherLoadedNorSavedOver();
    void loadSaveAndRecentLists();
    void refusedListShowsOneMessageAndAddsNothing();
    void sortByHeaderKeepsTheSelection();
    void modelFollowsEveryChange();
    void deleteCropAndRefreshFromKeys();
    void addDirectoryAsksForAFolder();
    void previewOpensTheFileShown();
    void viewLogShowsTheReport();
    void tipOfTheDayAtFirstActivation_data();
    void tipOfTheDayAtFirstActivation();
    void settingsStoredAtExit();
    void menusAsTheyStand();
    void everyCommandReachedFromItsKeyToolbarAndMenus();
    void progressAndSearchWhileBusy();
    void longPathsShortenedInTheMiddle();
    void runKeepsTheRowInSight();
    void batchRunShowsNoMessage();
    void everyControlHasAName();

private:
    // parameters stand for the command line and startUp is passed to the window setup; the
    // automatic-list and command-line tests pass true.
    TfmMain& Open(const QStringList& parameters = {}, bool startUp = false);
    // Valid only after Open, or after a test has set window_ itself.
    TfmMain& W() { return *window_; }
    // Writes below the isolated home and returns the full path.
    std::string Write(const std::string& relative, const std::string& content);
    // An empty relative gives the site folder with a trailing slash, the form passed to AddDir and
    // to the folder dialog.
    std::string SitePath(const std::string& relative) const { return (*home_ / "site") + "/" + relative; }
    void MakeSite();
    void AddSite();
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {});
    // Starts a run by its command and waits for its end.
    void RunToTheEnd(CommandId id) {
        // The spy is made before the trigger, so a run that ends at once is still counted; exactly
        // one finish is expected.
        QSignalSpy finished(&W(), &TfmMain::RunFinished);
        W().Action(id)->trigger();
        QTRY_COMPARE(finished.count(), 1);
    }
    void Idle() {
        // A second pass handles events that were posted while the first pass ran.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<test::IsolatedHome> home_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<test::RecordingDesktop> desktop_;
    // Declared last, so it is destroyed before the dialogs and desktop it was given references to.
    std::unique_ptr<TfmMain> window_;
    // Filled by the default OnExec and checked by the batch and tip tests.
    QStringList execs_;  // the class of each window shown modally
};

void MainWindowTest::init() {
    home_ = std::make_unique<test::IsolatedHome>();
    dialogs_ = std::make_unique<ScriptedDialogs>();
    desktop_ = std::make_unique<test::RecordingDesktop>();
    execs_.clear();
    // Every modal dialog is rejected at once, so no test blocks on one, and its class is recorded
    // so shows can be counted.
    dialogs_->OnExec = [this](QDialog& dialog) {
        execs_ << QLatin1String(dialog.metaObject()->className());
        return int(QDialog::Rejected);
    };
}

void MainWindowTest::cleanup() {
    // The window goes first, since it holds references to the dialogs and desktop; the home goes
    // last.
    window_.reset();
    dialogs_.reset();
    home_.reset();
}

TfmMain& MainWindowTest::Open(const QStringList& parameters, bool startUp) {
    TMainWindowSetup setup;
    setup.Parameters = parameters;
    setup.StartUp = startUp;
    // A fixed program path, so the window does not depend on where the test binary runs.
    setup.ProgramPath = QStringLiteral("/opt/trimora/bin/trimora");
    window_ = std::make_unique<TfmMain>(*dialogs_, *desktop_, setup);
    window_->resize(720, 480);
    window_->show();
    // A window that is not exposed only warns; later checks then fail on their own.
    if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("the main window was not shown");
    // Lets queued start-up work finish before the test looks at the window.
    Idle();
    return *window_;
}

std::string MainWindowTest::Write(const std::string& relative, const std::string& content) {
    const std::string path = *home_ / relative;
    // Missing folders are created first, so paths such as "site/sub/g.html" work in a fresh home.
    fs::create_directories(fs::path(path).parent_path());
    test::WriteText(path, content);
    return path;
}

void MainWindowTest::MakeSite() {
    // Six pages a.html to f.html, each Page plus its own name so their contents differ, and one
    // text file. Folder scans add only the six pages, which is why the tests expect 6 rows.
    for (const char* name : {"a.html", "b.html", "c.html", "d.html", "e.html", "f.html"})
        Write(std::string("site/") + name, Page + name);
    Write("site/notes.txt", "not a web file\n");
}

void MainWindowTest::AddSite() {
    // Calls the list directly, with no folder dialog, and then lets the view catch up.
    W().List().AddDir(SitePath(""));
    Idle();
}

void MainWindowTest::ClickRow(int row, Qt::KeyboardModifiers modifiers) {
    QTableView* view = W().FileView();
    const QModelIndex index = view->model()->index(row, ColumnFilename);
    // Scrolls first, so visualRect lies inside the viewport and the click hits the row; Ctrl as
    // the modifier adds to the selection.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
    Idle();
}

void MainWindowTest::columnTexts_data() {
    // The shown size is whole kilobytes plus one: 0 and 1,023 bytes give 1 KB, 1,024 gives 2 KB,
    // and 5,000,000 / 1024 = 4,882.8 gives 4,882 + 1 = 4,883 KB.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << qint64(0) << "1 KB";
    QTest::newRow("1,023 bytes") << qint64(1023) << "1 KB";
    QTest::newRow("1,024 bytes") << qint64(1024) << "2 KB";
    QTest::newRow("5,000,000 bytes") << qint64(5000000) << "4,883 KB";
    // Past 32 bits: 5,000,000,000 / 1024 = 4,882,812.5, shown as 4,882,813 KB, which holds only if
    // the size is not cut to 32 bits on the way.
    QTest::newRow("beyond 32 bits") << qint64(5000000000) << "4,882,813 KB";
}

// Sizes in KB, never 0, grouped as the locale groups (C here); times in the
// locale's short date and long time, the time left out at midnight.
void MainWindowTest::columnTexts() {
    QFETCH(qint64, size);
    QFETCH(QString, shown);
    QCOMPARE(TFileListModel::SizeText(size), shown);
    // Exactly midnight, so ModifiedText gives the date alone; the afternoon time gives the date, a
    // space, then the long time.
    const QDateTime midnight(QDate(2024, 3, 9), QTime(0, 0));
    const QDateTime afternoon(QDate(2024, 3, 9), QTime(15, 4, 5));
    // The expected date comes from the test's own locale, so the check holds under any locale.
    const QString date = QLocale().toString(QDate(2024, 3, 9), QLocale::ShortFormat);
    QCOMPARE(TFileListModel::ModifiedText(midnight.toSecsSinceEpoch()), date);
    QVERIFY(TFileListModel::ModifiedText(afternoon.toSecsSinceEpoch()).startsWith(date + QLatin1Char(' ')));
    QVERIFY(TFileListModel::ModifiedText(afternoon.toSecsSinceEpoch()).contains(QStringLiteral("15:04:05")));
}

void MainWindowTest::enablingTable_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("enabled");
    // With no rows, only the commands that need no rows are on.
    QStringList emptyList = {"AddDirCmd", "LoadListCmd", "SyncDirsCmd", "OptionCmd", "HelpCmd",
                             "WhatsThisCmd", "ShowTipsCmd", "AboutCmd", "ExitCmd"};
    emptyList.sort();
    QTest::newRow("empty list") << 0 << 0 << emptyList;
    QTest::newRow("rows, none selected") << 3 << 0
                                         << Without(Everything(), {"DeleteCmd", "CropCmd", "PreviewCmd", "RestoreCmd"});
    QTest::newRow("rows, one selected") << 3 << 1 << Everything();
}

void MainWindowTest::enablingTable() {
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(QStringList, enabled);
    // Pages p0.html, p1.html, … in the site folder; with rows == 0 nothing is written and no
    // folder is added.
    for (int i = 0; i < rows; ++i) Write("site/p" + std::to_string(i) + ".html", Page);
    Open();
    if (rows > 0) AddSite();
    if (selected > 0) ClickRow(1);
    // QTRY because enabling can be updated after the click's events.
    QTRY_COMPARE(EnabledCommands(W()), enabled);
    // The menus show the same: Tip of the Day follows Show Tips.
    QMenu* help = W().findChild<QMenu*>(QStringLiteral("mnHelp"));
    // The menu's own Tip of the Day entry, which is separate from the command's action, is checked
    // too.
    for (QAction* entry : help->actions())
        if (entry->objectName() == QLatin1String("ShowTipsCmdMenu")) QVERIFY(entry->isEnabled());
}

void MainWindowTest::statusBarSumsTheSelection_data() {
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("clicked");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("bytes");
    // Panel 1 sums only the selected sizes: 1,000 + 3,000 = 4,000 bytes.
    QTest::newRow("two of 1,000 and 3,000") << QList<int>{1000, 3000} << QList<int>{0, 1} << "2 file(s) selected"
                                            << "4,000 bytes";
    // Rows follow a.html to e.html here, so rows 0 and 4 hold 100 and 500 bytes, 600 in all.
    QTest::newRow("first and last of five") << QList<int>{100, 200, 300, 400, 500} << QList<int>{0, 4}
                                            << "2 file(s) selected" << "600 bytes";
    // With nothing selected, the panels give the count and total of every row: 100 + 200 + 300 +
    // 400 + 500 = 1,500 bytes.
    QTest::newRow("none selected") << QList<int>{100, 200, 300, 400, 500} << QList<int>{} << "5 file(s)"
                                   << "1,500 bytes";
}

void MainWindowTest::statusBarSumsTheSelection() {
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, clicked);
    QFETCH(QString, files);
    QFETCH(QString, bytes);
    for (int i = 0; i < sizes.size(); ++i)
        Write("site/" + std::string(1, char('a' + i)) + ".html", std::string(static_cast<std::size_t>(sizes[i]), 'x'));
    Open();
    AddSite();
    // Ctrl-click adds each row to the selection without dropping the others.
    for (int row : clicked) ClickRow(row, Qt::ControlModifier);
    QTRY_COMPARE(W().StatusPanelText(0), files);
    QCOMPARE(W().StatusPanelText(1), bytes);
}

void MainWindowTest::statusBarAfterACompressRun() {
    MakeSite();
    Open();
    AddSite();
    RunToTheEnd(CompressCmd);
    Idle();
    // The expected text comes from StatusTotals with ',' grouping, which after a run reports the
    // new size, the old one and the percentage.
    const TStatusTotals totals = StatusTotals(W().List().EntryList, ",");
    QVERIFY(totals.Sizes.find(" was ") != std::string::npos);
    QCOMPARE(W().StatusPanelText(0), QStringLiteral("6 file(s)"));
    QCOMPARE(W().StatusPanelText(1), QString::fromStdString(totals.Sizes));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9,]+ bytes was [0-9,]+ bytes decreased by [0-9]+%$"))
                .match(W().StatusPanelText(1))
                .hasMatch());
}

// Classic rules kept from before (a first start leaves them) take the
// doctype of an HTML5 page: the row says so and the page stays as it was.
void MainWindowTest::pageThatFailsItsCheckShowsTheDifference() {
    const auto classic = DefaultRuleBytes();
    // Written into the data folder before Open, so the rules file is already there when the window
    // starts.
    Write("trimora/trimora.nti", std::string(classic.begin(), classic.end()));
    const std::string html5 = "<!DOCTYPE html>\n" + Page;
    Write("site/new.html", html5);
    Write("site/old.html", Page);
    Open();
    AddSite();
    RunToTheEnd(CompressCmd);
    Idle();
    // new.html sorts before old.html, so row 0 is the HTML5 page.
    QCOMPARE(W().List().EntryList[0].Name, std::string("new.html"));
    QCOMPARE(Status(W(), 0), QStringLiteral("Verify Failed"));
    QCOMPARE(Status(W(), 1), QStringLiteral("Finished"));
    // The status cell's tooltip carries the reason for the failed check.
    const QString why = W().Model()->index(0, ColumnStatus).data(Qt::ToolTipRole).toString();
    QVERIFY2(why.contains(QStringLiteral("document mode differs: no-quirks / quirks")), qPrintable(why));
    // A failed check leaves the page byte for byte as it was, and no backup is made for it.
    QCOMPARE(test::ReadText(SitePath("new.html")), html5);
    QVERIFY(!fs::exists(SitePath("backup/new.html")));
}

void MainWindowTest::captionFollowsTheListFile() {
    MakeSite();
    Open();
    QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - Untitled"));
    AddSite();
    const QString listPath = QString::fromStdString(*home_ / "mine.lst");
    // The scripted Save dialog returns this name.
    dialogs_->SaveNames.push_back(listPath);
    W().Action(SaveAsListCmd)->trigger();
    QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - ") + listPath);
    // The Save request records its filter, default suffix and whether it asks before replacing, so
    // all three can be checked.
    QCOMPARE(dialogs_->SaveRequests.back().Filter, QStringLiteral("Trimora File List (*.lst)"));
    QCOMPARE(dialogs_->SaveRequests.back().DefaultSuffix, QStringLiteral("lst"));
    QVERIFY(dialogs_->SaveRequests.back().ConfirmReplace);
    QTest::keyClick(W().FileView(), Qt::Key_Delete, Qt::ControlModifier);  // New List: saved, so no question
    QVERIFY(dialogs_->Messages.empty());
    QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - Untitled"));
    // New List empties the list and the caption goes back to Untitled.
    QCOMPARE(W().List().EntryList.size(), 0u);
    dialogs_->OpenNames.push_back(listPath);
    // Ctrl+O is Load List; it reads the path queued in OpenNames and brings back all six rows.
    QTest::keyClick(W().FileView(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - ") + listPath);
    QCOMPARE(W().List().EntryList.size(), 6u);
}

void MainWindowTest::helpModeShowsTopicsInsteadOfRunning() {
    MakeSite();
    Open();
    AddSite();
    // Shift+F1 turns help mode on, with an information message and the What's This cursor.
    QTest::keyClick(W().FileView(), Qt::Key_F1, Qt::ShiftModifier);
    QVERIFY(W().HelpMode());
    QVERIFY(W().Action(WhatsThisCmd)->isChecked());
    QCOMPARE(dialogs_->Messages.size(), 1u);
    QCOMPARE(dialogs_->Messages[0].Caption, QStringLiteral("Help Mode"));
    QCOMPARE(dialogs_->Messages[0].Text,
             QStringLiteral("You are now in Help mode, unselect What's This to exit this mode"));
    QCOMPARE(dialogs_->Messages[0].Icon, QMessageBox::Information);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
    // Every command is enabled, and none runs.
    QTRY_COMPARE(EnabledCommands(W()), Everything());
    // Ctrl+M would start a compress run; in help mode it shows that command's topic instead.
    QTest::keyClick(W().FileView(), Qt::Key_M, Qt::ControlModifier);
    // A short wait, so a run that had started would show as active.
    QTest::qWait(50);
    QVERIFY(!W().RunActive());
    QCOMPARE(dialogs_->HelpPopups, std::vector<int>{10030});
    for (const TFileEntry& entry : W().List().EntryList) {
        QCOMPARE(entry.Status, TEntryStatus::Waiting);
        // Every file still has its indented lines, so none was compressed.
        QVERIFY(test::ReadText(entry.Path()).find("\n  ") != std::string::npos);
    }
    // Delete in help mode only shows its topic; all six rows stay.
    W().Action(DeleteCmd)->trigger();
    QCOMPARE(W().List().EntryList.size(), 6u);
    ClickRow(2);
    // Ctrl+M gave 10030, Delete 10010, and clicking a row gives 5, which also selects nothing.
    QCOMPARE(dialogs_->HelpPopups, (std::vector<int>{10030, 10010, 5}));
    QVERIFY(W().FileView()->selectionModel()->selectedRows().isEmpty());

    W().Action(WhatsThisCmd)->trigger();
    QVERIFY(!W().HelpMode());
    QCOMPARE(dialogs_->Messages.back().Text, QStringLiteral("You are now not in Help mode"));
    // Leaving help mode removes the override cursor altogether, not just its shape.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // At once: the commands that need a selection are off again.
    QVERIFY(!W().Action(DeleteCmd)->isEnabled());
    QVERIFY(!W().Action(PreviewCmd)->isEnabled());
}

void MainWindowTest::dropOnEachTarget_data() {
    // onList: drop on the list's viewport or, if false, on the status bar; answer: the scripted
    // message reply, 0 for none.
    QTest::addColumn<bool>("onList");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("answer");
    // rows: entries expected after the drop; buttons: the message's buttons, 0 when no message is
    // expected.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("buttons");
    QTest::newRow("folder on the list") << true << "site" << 0 << 6 << 0;
    QTest::newRow("folder on the window") << false << "site" << 0 << 6 << 0;
    // On the list an unsupported file gets an OK-only warning and is not added.
    QTest::newRow("unsupported file on the list") << true << "site/notes.txt" << int(QMessageBox::Ok) << 0
                                                  << int(QMessageBox::Ok);
    // Elsewhere on the window the same file gets a Yes/No question, and Yes adds it anyway.
    QTest::newRow("unsupported file on the window, Yes")
        << false << "site/notes.txt" << int(QMessageBox::Yes) << 1 << int(QMessageBox::Yes | QMessageBox::No);
    QTest::newRow("unsupported file on the window, No")
        << false << "site/notes.txt" << int(QMessageBox::No) << 0 << int(QMessageBox::Yes | QMessageBox::No);
}

void MainWindowTest::dropOnEachTarget() {
    QFETCH(bool, onList);
    QFETCH(QString, item);
    QFETCH(int, answer);
    QFETCH(int, rows);
    QFETCH(int, buttons);
    MakeSite();
    Open();
    if (answer != 0) dialogs_->Answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
    // The status bar stands for the window outside the list.
    QWidget* target = onList ? W().FileView()->viewport() : static_cast<QWidget*>(W().statusBar());
    const QString path = QString::fromStdString(*home_ / item.toStdString());
    QVERIFY(DropFiles(target, {path}));
    // QTRY because the rows can be added after the drop event returns.
    QTRY_COMPARE(int(W().List().EntryList.size()), rows);
    // A short wait, so a message that came late would still be counted.
    QTest::qWait(20);
    if (buttons == 0) {
        QVERIFY(dialogs_->Messages.empty());
        return;
    }
    QCOMPARE(dialogs_->Messages.size(), 1u);
    QCOMPARE(dialogs_->Messages[0].Caption, QStringLiteral("Confirm"));
    QCOMPARE(dialogs_->Messages[0].Icon, QMessageBox::Warning);
    QCOMPARE(int(dialogs_->Messages[0].Buttons), buttons);
    QCOMPARE(dialogs_->Messages[0].Text,
             QStringLiteral("\"%1\" is not recognised as a supported file! Go to Options to confiure Trimora to "
                            "handle this type of file.")
                 .arg(path));
    // Dropping the same folder again adds nothing twice.
    if (rows == 1) {
        // After the Yes row, the folder adds its six pages to the one file: 1 + 6 = 7.
        QVERIFY(DropFiles(W().FileView()->viewport(), {QString::fromStdString(SitePath(""))}));
        QTRY_COMPARE(W().List().EntryList.size(), 7u);
    }
}

void MainWindowTest::dragOutOffersTheSelectedFilesInListOrder() {
    MakeSite();
    Open();
    AddSite();
    // e.html is clicked first and b.html second, yet the drag data lists b.html first: rows go in
    // list order, not click order.
    ClickRow(4);
    ClickRow(1, Qt::ControlModifier);
    const QModelIndexList selected = W().FileView()->selectionModel()->selectedRows();
    std::unique_ptr<QMimeData> mime(W().Model()->mimeData(selected));
    QVERIFY(mime != nullptr);
    QCOMPARE(mime->urls(), (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(SitePath("b.html"))),
                                        QUrl::fromLocalFile(QString::fromStdString(SitePath("e.html")))}));
    // Dragging out offers only a copy, so files are never moved away from the site.
    QCOMPARE(W().Model()->supportedDragActions(), Qt::CopyAction);
    QVERIFY(W().FileView()->dragEnabled());
}

void MainWindowTest::compressThenEscapeStopsBetweenFiles() {
    MakeSite();
    Open();
    AddSite();
    std::atomic<bool> reached{false};
    std::atomic<bool> release{false};
    // Called with the file's index before each file, off the window's thread; at index 2 it holds
    // the run until release is set.
    W().RunSettings.BeforeFile = [&](std::size_t index) {
        if (index != 2) return;
        reached = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Sets release on any exit from the test, including a failed QVERIFY returning early, so the
    // held run can always end.
    struct Release {
        std::atomic<bool>& Flag;
        ~Release() { Flag = true; }
    } releaseAtEnd{release};
    // Made before the run starts, so its single finish is caught.
    QSignalSpy finished(&W(), &TfmMain::RunFinished);
    QTest::keyClick(W().FileView(), Qt::Key_M, Qt::ControlModifier);
    QTRY_VERIFY(reached.load());
    // The window goes on answering; what would change the list waits.
    QVERIFY(W().RunActive());
    // The row in progress says so (results are taken over in list order).
    QTRY_COMPARE(Status(W(), 0), QStringLiteral("Optimizing"));
    for (CommandId id : {CompressCmd, DeleteCmd, ClearCmd, LoadListCmd, AddDirCmd, OptionCmd})
        QVERIFY2(!W().Action(id)->isEnabled(), Spec(id).Name);
    QVERIFY(W().Action(AboutCmd)->isEnabled());
    // Escape is pressed while the run is held, so the stop is in place before file index 2: files
    // 0 and 1 end compressed and Finished, and the rest stay Waiting.
    QTest::keyClick(W().FileView(), Qt::Key_Escape);
    release = true;
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!W().RunActive());
    for (int row = 0; row < 6; ++row) {
        const TFileEntry& entry = W().List().EntryList[static_cast<std::size_t>(row)];
        const bool compressed = test::ReadText(entry.Path()).find("\n  ") == std::string::npos;
        QCOMPARE(compressed, row < 2);
        QCOMPARE(Status(W(), row), row < 2 ? QStringLiteral("Finished") : QStringLiteral("Waiting"));
    }
    // QTRY because commands are enabled again only after the finish has been handled.
    QTRY_VERIFY(W().Action(CompressCmd)->isEnabled());
}

void MainWindowTest::restoreAllAndRemoveBackups() {
    MakeSite();
    Open();
    AddSite();
    RunToTheEnd(CompressCmd);
    QVERIFY(fs::exists(SitePath("backup/a.html")));
    QSignalSpy finished(&W(), &TfmMain::RunFinished);
    // Remove Backups asks first; No leaves them.
    dialogs_->Answers.push_back(QMessageBox::No);
    // Ctrl+B is Remove Backups; the queued No answers its question.
    QTest::keyClick(W().FileView(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(dialogs_->Messages.back().Caption, QStringLiteral("Remove Backups"));
    QCOMPARE(dialogs_->Messages.back().Text, QStringLiteral("Are you sure you want to permantly delete the backups?"));
    QCOMPARE(dialogs_->Messages.back().Icon, QMessageBox::Warning);
    QVERIFY(!W().RunActive());
    QVERIFY(fs::exists(SitePath("backup/a.html")));
    // Restore of one selected row restores that file only.
    ClickRow(0);
    W().Action(RestoreCmd)->trigger();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(test::ReadText(SitePath("a.html")), Page + "a.html");
    QCOMPARE(Status(W(), 0), QStringLiteral("Restored"));
    QCOMPARE(Status(W(), 1), QStringLiteral("Finished"));
    // Ctrl+R is Restore All: every file comes back, and the backup folder is removed with it.
    QTest::keyClick(W().FileView(), Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(test::ReadText(SitePath("f.html")), Page + "f.html");
    QCOMPARE(Status(W(), 5), QStringLiteral("Restored"));
    QVERIFY(!fs::exists(SitePath("backup")));
}

void MainWindowTest::syncNeedsItsOptions() {
    MakeSite();
    Open();
    AddSite();
    // Without both options and an absolute folder, Sync only explains what is needed and starts no
    // run.
    W().Action(SyncDirsCmd)->trigger();
    QCOMPARE(dialogs_->Messages.size(), 1u);
    QCOMPARE(dialogs_->Messages[0].Caption, QStringLiteral("Information"));
    QCOMPARE(dialogs_->Messages[0].Text,
             QStringLiteral("To use this feature, under Options you must:\n"
                            " a) enable \"Place compressed file in another folder\"\n"
                            " b) enable \"Preserve directory structure\"\n"
                            " c) ensure the directory for \"Place compressed file in another folder\" is absolute."));
    // Both flags plus an absolute folder below the home, as the message asks.
    W().Options().CompressOptions = coOtherFolder | coPreserveDirs;
    W().Options().OtherFolder = *home_ / "mirror";
    QSignalSpy finished(&W(), &TfmMain::RunFinished);
    W().Action(SyncDirsCmd)->trigger();
    QTRY_COMPARE(finished.count(), 1);
    // Sync copies the text file too, not just the pages.
    QCOMPARE(test::ReadText(*home_ / "mirror/notes.txt"), std::string("not a web file\n"));
    QVERIFY(W().Progress()->isHidden());
}

void MainWindowTest::batchRunCompressesAndEnds_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<int>("status");
    // The compress switch may come first or between lists, and in either case.
    QTest::newRow("/C first") << QStringList{"/C", "one.lst", "two.lst"} << 0;
    QTest::newRow("/c between") << QStringList{"one.lst", "/c", "two.lst"} << 0;
    // A list that names an unsupported file makes the batch end with status 1.
    QTest::newRow("a file that fails") << QStringList{"one.lst", "bad.lst", "/c"} << 1;
}

void MainWindowTest::batchRunCompressesAndEnds() {
    QFETCH(QStringList, parameters);
    QFETCH(int, status);
    MakeSite();
    // Lists are written with CRLF line ends, one path per line.
    Write("one.lst", SitePath("a.html") + "\r\n" + SitePath("b.html") + "\r\n");
    Write("two.lst", SitePath("c.html") + "\r\n");
    Write("bad.lst", SitePath("notes.txt") + "\r\n");
    // The automatic list is not read in a batch run.
    Write("trimora/Trimora.lst", SitePath("f.html") + "\r\n");
    QStringList absolute;
    // Only the .lst arguments are made absolute; switches pass unchanged.
    for (const QString& parameter : parameters)
        absolute << (parameter.endsWith(QLatin1String(".lst")) ? QString::fromStdString(*home_ / parameter.toStdString())
                                                               : parameter);
    TMainWindowSetup setup;
    setup.Parameters = absolute;
    setup.ProgramPath = QStringLiteral("/opt/trimora/bin/trimora");
    // Built here rather than by Open, so the spy is connected before show starts the batch.
    window_ = std::make_unique<TfmMain>(*dialogs_, *desktop_, setup);
    QSignalSpy ended(window_.get(), &TfmMain::BatchFinished);
    window_->show();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended[0][0].toInt(), status);
    // A batch run minimizes the window and shows no message or dialog.
    QVERIFY(W().isMinimized());
    QVERIFY(dialogs_->Messages.empty());
    QVERIFY(execs_.isEmpty());  // no Tip of the Day either
    QCOMPARE(W().List().EntryList.size(), status == 0 ? 3u : 3u);
    for (const char* name : {"a.html", "b.html"})
        QVERIFY(test::ReadText(SitePath(name)).find("\n  ") == std::string::npos);
    QVERIFY(test::ReadText(SitePath("f.html")).find("\n  ") != std::string::npos);
    // The text file from bad.lst ends CompressFailed, and every page ends Finished.
    for (const TFileEntry& entry : W().List().EntryList)
        QCOMPARE(entry.Status, entry.Name == "notes.txt" ? TEntryStatus::CompressFailed : TEntryStatus::Finished);
}

void MainWindowTest::batchRunOfTheProgram() {
    MakeSite();
    const std::string one = Write("one.lst", SitePath("a.html") + "\r\n");
    const std::string two = Write("two.lst", SitePath("d.html") + "\r\n");
    QProcess program;
    // Runs the built program as its own process with one list, the switch, then another list.
    program.start(QStringLiteral(TRIMORA_GUI_PATH),
                  {QString::fromStdString(one), QStringLiteral("/c"), QString::fromStdString(two)});
    // At most a minute for the whole run.
    QVERIFY(program.waitForFinished(60000));
    // What the program said, should it end otherwise than expected.
    const QByteArray said = program.readAllStandardError() + program.readAllStandardOutput();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, said.constData());
    for (const char* name : {"a.html", "d.html"}) QVERIFY(test::ReadText(SitePath(name)).find("\n  ") == std::string::npos);
    // b.html is in neither list, so it stays uncompressed.
    QVERIFY(test::ReadText(SitePath("b.html")).find("\n  ") != std::string::npos);
    // A batch run does not write the automatic list.
    QVERIFY(!fs::exists(*home_ / "trimora/Trimora.lst"));
}

void MainWindowTest::restoreSwitchNeedsNoDisplay() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both display variables gone and the xcb platform forced, any attempt to connect to a
    // display fails, so the switches must do their work without one.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    // Must end with 0 after writing the rules file and the default settings into the home.
    program.start(QStringLiteral(TRIMORA_GUI_PATH), {QStringLiteral("/RESTORE"), QStringLiteral("/Reset")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(fs::exists(*home_ / "trimora/trimora.nti"));
    app::SettingsStore store;
    QCOMPARE(store.Settings().value(QStringLiteral("CompressOptions")).toInt(), 40);
    QCOMPARE(store.Settings().value(QStringLiteral("MainForm/Toolbar/Button 0")).toString(),
             QStringLiteral("CompressCmd"));
}

// "Author" anywhere in the command line shows who made the program and
// nothing else: the main window, which would write the first start's
// settings, is never made.
void MainWindowTest::authorSwitchOpensNoWindow() {
    QProcess program;
    program.start(QStringLiteral(TRIMORA_GUI_PATH), {QStringLiteral("--by-Author")});
    QVERIFY(program.waitForStarted());
    // Still running after 1.5 s means the message is up and waiting.
    QVERIFY(!program.waitForFinished(1500));  // the message waits for its OK
    program.kill();
    program.waitForFinished();
    // Neither the settings file nor the rules file is written.
    QVERIFY(!fs::exists(*home_ / "trimora/Trimora.conf"));
    QVERIFY(!fs::exists(*home_ / "trimora/trimora.nti"));
}

void MainWindowTest::automaticListRoundTrip() {
    MakeSite();
    // Started with startUp true and nothing in the home, so the list starts empty.
    Open({}, true);
    QVERIFY(W().List().EntryList.empty());
    W().List().AddDir(SitePath(""));
    // Closing writes the automatic list: each path with CRLF, in list order.
    QVERIFY(W().close());
    const std::string automatic = AutomaticListFile();
    std::string expected;
    for (const char* name : {"a.html", "b.html", "c.html", "d.html", "e.html", "f.html"})
        expected += SitePath(name) + "\r\n";
    QCOMPARE(test::ReadText(automatic), expected);
    // The first window is destroyed before the second opens, so the second reads what the first
    // wrote.
    window_.reset();

    Open({}, true);
    // QTRY because the automatic list is loaded after the window opens.
    QTRY_COMPARE(W().List().EntryList.size(), 6u);
    // A list brought back this way still counts as unsaved and keeps the Untitled caption.
    QVERIFY(W().List().ListModified);
    QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - Untitled"));
    QVERIFY(W().Progress()->isHidden());
    // Emptied, it is written empty.
    W().List().NewList();
    QVERIFY(W().close());
    // An emptied list is written as an empty file, not removed.
    QCOMPARE(test::ReadText(automatic), std::string());
}

void MainWindowTest::closePromptWithoutAutomaticList() {
    MakeSite();
    Open();
    // With automatic save off, closing a changed list asks whether to save it.
    W().Options().AutoSaveLoad = false;
    AddSite();
    dialogs_->Answers = {QMessageBox::Cancel};
    // Cancel keeps the window open and visible.
    QVERIFY(!W().close());
    QVERIFY(W().isVisible());
    QCOMPARE(dialogs_->Messages.back().Text, QStringLiteral("Do you want to save changes to the list?"));
    QCOMPARE(dialogs_->Messages.back().Caption, QStringLiteral("Save"));
    QCOMPARE(int(dialogs_->Messages.back().Buttons), int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
    // Yes with the Save dialog cancelled keeps the window open.
    dialogs_->Answers = {QMessageBox::Yes};
    QVERIFY(!W().close());
    // No closes without writing any list, automatic or otherwise.
    dialogs_->Answers = {QMessageBox::No};
    QVERIFY(W().close());
    QVERIFY(!fs::exists(AutomaticListFile()));
}

// Files named on the command line: "page" is site/a.html, "notes" a note of
// six bytes, "folder" a folder of one page; any other name is below the home.
void MainWindowTest::argumentsThatAreNoListsAreNeverSavedOver_data() {
    QTest::addColumn<QStringList>("parameters");
    // Each name here is resolved by the same mapping as the parameters.
    QTest::addColumn<QStringList>("saveAnswers");  // what the Save dialog is answered, in turn
    // entries: rows the arguments give; refused: how many refusal messages are expected.
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("refused");
    QTest::newRow("a page, Save cancelled") << QStringList{"page"} << QStringList{} << 1 << 0;
    // The note is refused and the folder gives one page, g.html.
    QTest::newRow("a note, Save as a list") << QStringList{"notes", "folder"} << QStringList{"my.lst"} << 1 << 1;
    // The Save dialog is first answered with the page itself, which is refused, then with my.lst.
    QTest::newRow("both, the page chosen first")
        << QStringList{"page", "notes"} << QStringList{"page", "my.lst"} << 1 << 1;
    // A plain text file of two existing paths is taken as a list of b.html and c.html.
    QTest::newRow("a text list is loaded") << QStringList{"pages.txt"} << QStringList{} << 2 << 0;
}

void MainWindowTest::argumentsThatAreNoListsAreNeverSavedOver() {
    QFETCH(QStringList, parameters);
    QFETCH(QStringList, saveAnswers);
    QFETCH(int, entries);
    QFETCH(int, refused);
    MakeSite();
    Write("folder/g.html", Page);
    const std::string notes = Write("notes.txt", "hello\n");
    const std::string textList = Write("pages.txt", SitePath("b.html") + "\n" + SitePath("c.html") + "\n");
    Write("more/h.html", Page);
    // "page" and "notes" map to their files; any other name lies below the home.
    auto path = [&](const QString& name) {
        if (name == QLatin1String("page")) return QString::fromStdString(SitePath("a.html"));
        if (name == QLatin1String("notes")) return QString::fromStdString(notes);
        return QString::fromStdString(*home_ / name.toStdString());
    };
    QStringList arguments;
    // The folder is passed with a trailing slash.
    for (const QString& name : parameters) arguments << path(name == QLatin1String("folder") ? "folder/" : name);
    for (const QString& answer : saveAnswers) dialogs_->SaveNames.push_back(path(answer));
    const std::string page = Page + "a.html";
    Open(arguments, true);
    QTRY_VERIFY(!W().List().EntryList.empty());
    // More files, as a user adds them, then Ctrl+S as the tip recommends.
    W().List().AddDir(*home_ / "more");
    Idle();
    // Ctrl+S must write neither the page nor the note, whichever was named on the command line.
    QTest::keyClick(W().FileView(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(test::ReadText(SitePath("a.html")), page);
    QCOMPARE(test::ReadText(notes), std::string("hello\n"));

    QCOMPARE(int(W().List().EntryList.size()), entries + 1);
    QStringList refusals;
    for (const QString& text : dialogs_->MessageTexts())
        if (text.contains(QLatin1String("so it was not opened"))) refusals << text;
    QCOMPARE(refusals.size(), refused);
    if (refused > 0) {
        QCOMPARE(refusals[0], QStringLiteral("\"%1\" is neither a list of files nor a page, script or style sheet, so it "
                                             "was not opened: line 1 names no existing file or folder.")
                                  .arg(QString::fromStdString(notes)));
    }
    const bool textListGiven = parameters.contains(QStringLiteral("pages.txt"));
    if (textListGiven) {
        // A list saves over itself, without asking.
        QVERIFY(dialogs_->SaveRequests.empty());
        // Saved over itself with CRLF: b.html, c.html and h.html, 3 line ends.
        QCOMPARE(QString::fromStdString(test::ReadText(textList)).count(QStringLiteral("\r\n")), 3);
        QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - ") + QString::fromStdString(textList));
        return;
    }
    // With no scripted answers the single Save request comes back cancelled, so at least one
    // request is always made.
    QCOMPARE(int(dialogs_->SaveRequests.size()), std::max(1, int(saveAnswers.size())));
    if (saveAnswers.isEmpty()) {
        QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - Untitled"));
        QVERIFY(W().List().ListFileName.empty());
        QVERIFY(W().List().RecentLists.Items().empty());
        QVERIFY(W().List().ListModified);
        return;
    }
    const std::string saved = *home_ / "my.lst";
    // The saved list holds one line per row, entries + 1 in all.
    QCOMPARE(QString::fromStdString(test::ReadText(saved)).count(QStringLiteral("\r\n")), entries + 1);
    QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - ") + QString::fromStdString(saved));
    QCOMPARE(W().List().RecentLists.Items(), std::vector<std::string>{saved});
    // When the page was chosen first, the refusal names it.
    if (saveAnswers.first() == QLatin1String("page"))
        QVERIFY(dialogs_->MessageTexts().contains(
            QStringLiteral("\"%1\" is not a list of files: it is a page, script or style sheet. The list is not saved "
                           "over it.")
                .arg(path(QStringLiteral("page")))));
}

// "/c" compresses the pages and folders given as well as lists; a note is
// refused, which the exit status tells.
void MainWindowTest::batchRunTakesPagesAndFolders() {
    MakeSite();
    Write("more/h.html", Page);
    const std::string notes = Write("notes.txt", "hello\n");
    TMainWindowSetup setup;
    // A switch, a page, a folder holding h.html and a note, all in one command line.
    setup.Parameters = {QStringLiteral("/c"), QString::fromStdString(SitePath("b.html")),
                        QString::fromStdString(*home_ / "more"), QString::fromStdString(notes)};
    window_ = std::make_unique<TfmMain>(*dialogs_, *desktop_, setup);
    QSignalSpy ended(window_.get(), &TfmMain::BatchFinished);
    window_->show();
    QTRY_COMPARE(ended.count(), 1);
    // Status 1 because the note is refused; the run still compresses the rest without showing any
    // message.
    QCOMPARE(ended[0][0].toInt(), 1);
    QVERIFY(dialogs_->Messages.empty());
    QCOMPARE(W().List().EntryList.size(), 2u);
    for (const std::string& compressed : {SitePath("b.html"), *home_ / "more/h.html"})
        QVERIFY(test::ReadText(compressed).find("\n  ") == std::string::npos);
    // a.html was not named, so it stays uncompressed.
    QVERIFY(test::ReadText(SitePath("a.html")).find("\n  ") != std::string::npos);
    QCOMPARE(test::ReadText(notes), std::string("hello\n"));
}

// A text list saved by the window that has since become a note: Save asks
// where, the recent list and Load List refuse it and leave the list alone.
void MainWindowTest::listFileThatBecameANoteIsNeitherLoadedNorSavedOver() {
    MakeSite();
    Open();
    AddSite();
    const std::string textList = *home_ / "pages.txt";
    dialogs_->SaveNames.push_back(QString::fromStdString(textList));
    // The list is saved as a plain .txt file, which then becomes the window's list file.
    W().Action(SaveAsListCmd)->trigger();
    QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - ") + QString::fromStdString(textList));
    // Overwritten with a note, which is no longer a list of files.
    Write("pages.txt", "my notes\n");
    ClickRow(0);
    QTest::keyClick(W().FileView(), Qt::Key_Delete);
    // Ctrl+S sees the note and asks for a new name instead of writing over it; with none scripted
    // it is cancelled, so the note is kept.
    QTest::keyClick(W().FileView(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(test::ReadText(textList), std::string("my notes\n"));
    // Two Save requests: the first Save As and the one Ctrl+S raised.
    QCOMPARE(dialogs_->SaveRequests.size(), 2u);
    QCOMPARE(dialogs_->SaveRequests.back().Caption, QStringLiteral("Save List As (pages.txt is not a list file)"));

    // Emitted by hand to rebuild the recent lists, as opening the menu would.
    W().RecentListsMenu()->aboutToShow();
    W().RecentListsMenu()->findChild<QAction*>(QStringLiteral("RecentList1"))->trigger();
    QCOMPARE(dialogs_->Messages.back().Text,
             QStringLiteral("\"%1\" is not a list of files: line 1 names no existing file or folder.")
                 .arg(QString::fromStdString(textList)));
    // The refused recent entry leaves the five rows alone and is dropped from the recent lists.
    QCOMPARE(W().List().EntryList.size(), 5u);
    QVERIFY(W().List().RecentLists.Items().empty());
    W().RecentListsMenu()->aboutToShow();
    QTRY_VERIFY(W().RecentListsMenu()->findChild<QAction*>(QStringLiteral("RecentList1")) == nullptr);

    dialogs_->Answers = {QMessageBox::No};
    dialogs_->OpenNames.push_back(QString::fromStdString(textList));
    W().Action(LoadListCmd)->trigger();
    // Three messages: the recent-list refusal, the save-changes question, and the Load List
    // refusal.
    QCOMPARE(dialogs_->Messages.size(), 3u);  // save changes?, then the refusal
    QCOMPARE(W().List().EntryList.size(), 5u);
    QCOMPARE(test::ReadText(textList), std::string("my notes\n"));
}

void MainWindowTest::loadSaveAndRecentLists() {
    MakeSite();
    Open();
    AddSite();
    const QString first = QString::fromStdString(*home_ / "first.lst");
    dialogs_->SaveNames.push_back(first);
    // Ctrl+S on an untitled list asks for a name; the saved file holds six CRLF lines and the list
    // is no longer modified.
    QTest::keyClick(W().FileView(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(QString::fromStdString(test::ReadText(first.toStdString())).count(QStringLiteral("\r\n")), 6);
    QVERIFY(!W().List().ListModified);
    // The File menu lists it, and choosing it loads it into an emptied list.
    W().RecentListsMenu()->aboutToShow();
    QAction* recent = W().RecentListsMenu()->findChild<QAction*>(QStringLiteral("RecentList1"));
    QVERIFY(recent != nullptr);
    // The entry shows an accelerator number and the file name alone, not the whole path.
    QCOMPARE(recent->text(), QStringLiteral("&1 first.lst"));
    recent->trigger();
    QCOMPARE(W().List().EntryList.size(), 6u);
    // Loading asks to save a changed list, and says where.
    ClickRow(0);
    QTest::keyClick(W().FileView(), Qt::Key_Delete);
    QCOMPARE(W().List().EntryList.size(), 5u);
    // No to the save question, then the reload brings back all six rows.
    dialogs_->Answers = {QMessageBox::No};
    dialogs_->OpenNames.push_back(first);
    W().Action(LoadListCmd)->trigger();
    QCOMPARE(dialogs_->Messages.back().Text, QStringLiteral("Do you want to save changes to the list?"));
    QCOMPARE(dialogs_->OpenRequests.back().Caption, QStringLiteral("Load List"));
    QCOMPARE(dialogs_->OpenRequests.back().Filter, QStringLiteral("Trimora File List (*.lst)"));
    QCOMPARE(W().List().EntryList.size(), 6u);
    // A recent list that is gone leaves the menu and an empty list.
    fs::remove(first.toStdString());
    W().RecentListsMenu()->aboutToShow();
    W().RecentListsMenu()->findChild<QAction*>(QStringLiteral("RecentList1"))->trigger();
    QVERIFY(W().List().EntryList.empty());
    W().RecentListsMenu()->aboutToShow();
    QTRY_VERIFY(W().RecentListsMenu()->findChild<QAction*>(QStringLiteral("RecentList1")) == nullptr);
}

// A list is taken whole or not at all; the window says which list and why,
// once, and the list view follows every step of putting the list back.
void MainWindowTest::refusedListShowsOneMessageAndAddsNothing() {
    MakeSite();
    Open();
    // The tester checks every model signal from here on, including those of the rollback.
    QAbstractItemModelTester tester(W().Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddSite();
    // Sorted by size so the starting order differs from the one the folder line would leave.
    W().List().SortByColumn(ColumnSize);  // an order the folder line below undoes
    auto ids = [&] {
        std::vector<std::uint64_t> shown;
        for (const TFileEntry& entry : W().List().EntryList) shown.push_back(entry.Id);
        return shown;
    };
    const std::vector<std::uint64_t> before = ids();
    Write("more/g.html", Page);
    const std::string inner = Write("more/bad.lst", std::string("g.html\r\n") + '\0');
    // The outer list names a page and then the folder holding the inner list, so the bad byte is
    // found only while the outer list is being loaded.
    const std::string outer = Write("outer.lst", SitePath("a.html") + "\r\n" + (*home_ / "more") + "\r\n");
    const std::size_t shown = dialogs_->Messages.size();
    QVERIFY(!W().List().LoadList(outer, true));
    // Exactly one message, naming both the inner file and the outer list.
    QCOMPARE(dialogs_->Messages.size(), shown + 1);
    QCOMPARE(dialogs_->Messages.back().Text,
             QString::fromStdString("Line 2 of the list file " + inner +
                                    " holds a control byte (0x00); nothing was loaded from " + outer + "."));
    // Same ids in the same order: the added rows are gone and the size order is back.
    QVERIFY(ids() == before);
    QCOMPARE(W().Model()->rowCount(), int(before.size()));

    // Chosen in Load List: the list is emptied first, as always, and stays so.
    W().List().ListModified = false;
    dialogs_->OpenNames.push_back(QString::fromStdString(inner));
    W().Action(LoadListCmd)->trigger();
    QCOMPARE(dialogs_->Messages.size(), shown + 2);
    QCOMPARE(dialogs_->Messages.back().Text,
             QString::fromStdString("Line 2 of the list file " + inner +
                                    " holds a control byte (0x00); nothing was loaded from it."));
    QCOMPARE(W().Model()->rowCount(), 0);
    QCOMPARE(W().windowTitle(), QStringLiteral("Trimora - Untitled"));
}

void MainWindowTest::sortByHeaderKeepsTheSelection() {
    MakeSite();
    Write("site/big.html", Page + std::string(6000, ' '));
    Open();
    AddSite();
    QHeaderView* header = W().FileView()->horizontalHeader();
    // Names sort a.html, b.html, big.html, c.html, so row 3 is c.html.
    ClickRow(3);  // c.html, after a.html, b.html and big.html
    auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        Idle();
    };
    click(ColumnFilename);  // the first click sorts descending
    QCOMPARE(W().Model()->index(0, ColumnFilename).data().toString(), QStringLiteral("f.html"));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    click(ColumnSize);
    QCOMPARE(W().Model()->index(6, ColumnFilename).data().toString(), QStringLiteral("big.html"));
    // Page plus 6,000 spaces is a little over 6,000 bytes: 5 whole KB plus one, shown as 6 KB.
    QCOMPARE(W().Model()->index(6, ColumnSize).data().toString(), QStringLiteral("6 KB"));
    const QModelIndexList selected = W().FileView()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].data().toString(), QStringLiteral("c.html"));
    // The same single row stays selected after both sorts, and the status panel still counts it.
    QCOMPARE(W().StatusPanelText(0), QStringLiteral("1 file(s) selected"));
}

void MainWindowTest::modelFollowsEveryChange() {
    MakeSite();
    Open();
    QAbstractItemModelTester tester(W().Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddSite();
    // The same folder is added a second time.
    W().List().AddDir(SitePath(""));
    // Sorting by each column, so every reordering goes past the tester.
    for (int column = 0; column < 5; ++column) W().List().SortByColumn(column);
    ClickRow(0);
    ClickRow(3, Qt::ControlModifier);
    // Crop keeps only the two selected rows.
    W().Action(CropCmd)->trigger();
    QCOMPARE(W().Model()->rowCount(), 2);
    W().List().AddDir(SitePath(""));
    const std::string list = Write("list.lst", SitePath("a.html") + "\r\n" + SitePath("a.html") + "\r\n");
    W().List().LoadList(list, true);
    QCOMPARE(W().Model()->rowCount(), 8);
    W().List().RemDuplicates();
    QCOMPARE(W().Model()->rowCount(), 6);
    W().List().NewList();
    QCOMPARE(W().Model()->rowCount(), 0);
    // Icons arrive for the rows shown.
    AddSite();
    // Icons are filled in after the rows, so QTRY waits for row 0's to arrive.
    QTRY_VERIFY(W().List().EntryList[0].IconIndex > 0);
}

void MainWindowTest::deleteCropAndRefreshFromKeys() {
    MakeSite();
    Open();
    AddSite();
    ClickRow(1);
    ClickRow(3, Qt::ControlModifier);
    // Delete removes the two selected rows, leaving 4, and marks the list modified.
    QTest::keyClick(W().FileView(), Qt::Key_Delete);
    QCOMPARE(W().List().EntryList.size(), 4u);
    QVERIFY(W().List().ListModified);
    ClickRow(0);
    // Shift+Delete crops to the selection, leaving only a.html.
    QTest::keyClick(W().FileView(), Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(W().List().EntryList.size(), 1u);
    QCOMPARE(W().List().EntryList[0].Name, std::string("a.html"));
    Write("site/a.html", std::string(3000, 'y'));
    // F5 reads the file again: 3,000 bytes gives 2 whole KB plus one, 3 KB, and panel 1 shows the
    // exact bytes.
    QTest::keyClick(W().FileView(), Qt::Key_F5);
    QCOMPARE(W().Model()->index(0, ColumnSize).data().toString(), QStringLiteral("3 KB"));
    QTRY_COMPARE(W().StatusPanelText(1), QStringLiteral("3,000 bytes"));
}

void MainWindowTest::addDirectoryAsksForAFolder() {
    MakeSite();
    Open();
    // An empty answer counts as a cancelled folder dialog, so nothing is added.
    dialogs_->Folders.push_back(QString());
    W().Action(AddDirCmd)->trigger();
    QVERIFY(W().List().EntryList.empty());
    dialogs_->Folders.push_back(QString::fromStdString(SitePath("")));
    W().Action(AddDirCmd)->trigger();
    QCOMPARE(dialogs_->FolderCaptions.back(),
             QStringLiteral("Select the Directory containing the HTML files you want to add."));
    QCOMPARE(W().List().EntryList.size(), 6u);
    QTRY_COMPARE(W().StatusPanelText(0), QStringLiteral("6 file(s)"));
}

void MainWindowTest::previewOpensTheFileShown() {
    MakeSite();
    Open();
    AddSite();
    ClickRow(1);
    W().Action(PreviewCmd)->trigger();
    QCOMPARE(desktop_->Opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(SitePath("b.html")))});
    // The copy in another folder when there is one; a missing file opens nothing.
    W().List().EntryList[1].OutFolder = *home_ / "out/";
    W().Action(PreviewCmd)->trigger();
    QCOMPARE(desktop_->Opened.size(), 1u);
    Write("out/b.html", Page);
    // A double-click on the row previews it once the copy exists.
    QTest::mouseDClick(W().FileView()->viewport(), Qt::LeftButton, {},
                       W().FileView()->visualRect(W().Model()->index(1, 0)).center());
    QCOMPARE(desktop_->Opened.back(), QUrl::fromLocalFile(QString::fromStdString(*home_ / "out/b.html")));
}

void MainWindowTest::viewLogShowsTheReport() {
    MakeSite();
    Open();
    AddSite();
    QStringList shown;
    // Replaces the default hook for this test, to read the lines the log dialog was given before
    // it is rejected.
    dialogs_->OnExec = [&](QDialog& dialog) {
        if (auto* log = qobject_cast<TfmLog*>(&dialog)) shown = log->Lines();
        return int(QDialog::Rejected);
    };
    W().Action(ViewLogCmd)->trigger();
    QStringList expected;
    // The dialog shows exactly the report's lines for the current entries.
    for (const std::string& line : ReportLines(W().List().EntryList)) expected << QString::fromStdString(line);
    QCOMPARE(shown, expected);
    QCOMPARE(shown.size(), 8);
}

void MainWindowTest::tipOfTheDayAtFirstActivation_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shown");
    // No stored value shows the tip once at first activation; a stored false shows none.
    QTest::newRow("never asked") << QVariant() << 1;
    QTest::newRow("switched off") << QVariant(false) << 0;
}

void MainWindowTest::tipOfTheDayAtFirstActivation() {
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    TMainWindowSetup setup;
    setup.ProgramPath = QStringLiteral("/opt/trimora/bin/trimora");
    window_ = std::make_unique<TfmMain>(*dialogs_, *desktop_, setup);
    // Written before show, so the first activation reads it.
    if (stored.isValid()) QVERIFY(app::WriteShowTips(W().Store(), stored.toBool()));
    W().show();
    W().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&W()));
    // Gives a queued tip time to appear.
    QTest::qWait(100);
    QCOMPARE(int(execs_.count(QStringLiteral("trimora::gui::TfmTip"))), shown);
    // Coming back from a dialog shows nothing more; the command still does.
    W().Action(AboutCmd)->trigger();
    W().activateWindow();
    QTest::qWait(50);
    QCOMPARE(int(execs_.count(QStringLiteral("trimora::gui::TfmTip"))), shown);
    // The command shows the tip whatever the stored setting.
    W().Action(ShowTipsCmd)->trigger();
    QCOMPARE(int(execs_.count(QStringLiteral("trimora::gui::TfmTip"))), shown + 1);
}

void MainWindowTest::settingsStoredAtExit() {
    Open();
    W().FileView()->horizontalHeader()->resizeSection(ColumnPath, 260);
    // The Stripes theme gives the toolbar a style sheet.
    W().ThemesMenu()->findChild<QAction*>(QStringLiteral("ThemeStripes"))->trigger();
    QVERIFY(!W().findChild<QToolBar*>(QStringLiteral("tbMain"))->styleSheet().isEmpty());
    // Moves the toolbar to the left side, so its place is one of the settings saved.
    W().addToolBar(Qt::LeftToolBarArea, W().findChild<QToolBar*>(QStringLiteral("tbMain")));
    // Closing stores the settings; the second window reads them back at Open.
    QVERIFY(W().close());
    window_.reset();
    Open();
    QCOMPARE(W().FileView()->horizontalHeader()->sectionSize(ColumnPath), 260);
    QCOMPARE(W().Settings().Theme, QStringLiteral("Stripes"));
    QVERIFY(W().ThemesMenu()->findChild<QAction*>(QStringLiteral("ThemeStripes"))->isChecked());
    QCOMPARE(W().toolBarArea(W().findChild<QToolBar*>(QStringLiteral("tbMain"))), Qt::LeftToolBarArea);
    // The default toolbar buttons, with "" for each separator.
    QCOMPARE(ToolbarButtons(*W().findChild<QToolBar*>(QStringLiteral("tbMain"))),
             (QStringList{"CompressCmd", "", "CropCmd", "DeleteCmd", "", "AddDirCmd", "ClearCmd", "LoadListCmd",
                          "SaveListCmd", "", "PreviewCmd"}));
}

namespace {
// A menu's entries by name, "-" for a separator shown.
QStringList Entries(const QMenu* menu) {
    QStringList entries;
    // Hidden separators are left out; submenus are listed by title and other entries by object
    // name.
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            if (action->isVisible()) entries << QStringLiteral("-");
        } else {
            entries << (action->menu() != nullptr ? action->menu()->title() : action->objectName());
        }
    }
    return entries;
}
}  // namespace

void MainWindowTest::menusAsTheyStand() {
    Open();
    QCOMPARE(Entries(W().findChild<QMenu*>(QStringLiteral("mnFile"))),
             (QStringList{"CompressCmd", "RestoreAllCmd", "RestoreCmd", "RemBakCmd", "-", "AddDirCmd", "-", "-",
                          "ExitCmd"}));
    QCOMPARE(Entries(W().findChild<QMenu*>(QStringLiteral("mnTools"))),
             (QStringList{"DeleteCmd", "CropCmd", "SyncDirsCmd", "-", "ClearCmd", "LoadListCmd", "SaveListCmd",
                          "SaveAsListCmd", "RefreshCmd", "-", "PreviewCmd", "ViewLogCmd", "-", "Themes",
                          "OptionCmd"}));
    QCOMPARE(Entries(W().findChild<QMenu*>(QStringLiteral("mnHelp"))),
             (QStringList{"HelpCmd", "WhatsThisCmd", "ShowTipsCmdMenu", "-", "AboutCmd"}));
    QCOMPARE(W().findChild<QAction*>(QStringLiteral("ShowTipsCmdMenu"))->text(), QStringLiteral("&Tip of the Day"));
    QCOMPARE(Entries(W().ListMenu()), (QStringList{"PreviewCmd", "-", "DeleteCmd", "ClearCmd", "CropCmd", "-",
                                                   "LoadListCmd", "SaveListCmd", "-", "RestoreCmd"}));
    QCOMPARE(Entries(W().ThemesMenu()), (QStringList{"ThemeDefault", "ThemeOfficeXP", "ThemeStripes"}));
    QVERIFY(W().ThemesMenu()->findChild<QAction*>(QStringLiteral("ThemeDefault"))->isChecked());
    // The menu bar and the toolbar are bars of their own, one above the other.
    auto* menuBar = W().findChild<QToolBar*>(QStringLiteral("MainMenu"));
    auto* toolbar = W().findChild<QToolBar*>(QStringLiteral("tbMain"));
    QCOMPARE(menuBar->windowTitle(), QStringLiteral("Main Menu"));
    QCOMPARE(toolbar->windowTitle(), QStringLiteral("Main Toolbar"));
    QVERIFY(menuBar->isMovable() && menuBar->isFloatable() && toolbar->isMovable() && toolbar->isFloatable());
    QVERIFY(menuBar->geometry().bottom() < toolbar->geometry().top());
}

// In help mode each command shows its topic instead of running: a way to
// see that its key, its toolbar button and its menu entries reach it.
void MainWindowTest::everyCommandReachedFromItsKeyToolbarAndMenus() {
    MakeSite();
    Open();
    AddSite();
    W().Action(WhatsThisCmd)->trigger();
    QVERIFY(W().HelpMode());
    for (const CommandSpec& spec : CommandTable()) {
        // Commands without a shortcut are skipped, and so is What's This, since triggering it
        // leaves help mode.
        if (spec.Shortcut == nullptr || spec.Id == WhatsThisCmd) continue;
        dialogs_->HelpPopups.clear();
        QTest::keySequence(W().FileView(), QKeySequence(QLatin1String(spec.Shortcut)));
        QCOMPARE(dialogs_->HelpPopups, std::vector<int>{spec.HelpContext});
    }
    auto* toolbar = W().findChild<QToolBar*>(QStringLiteral("tbMain"));
    for (QAction* action : toolbar->actions()) {
        if (action->isSeparator()) continue;
        dialogs_->HelpPopups.clear();
        QTest::mouseClick(toolbar->widgetForAction(action), Qt::LeftButton);
        // Each toolbar button shows its action's topic.
        QCOMPARE(dialogs_->HelpPopups, std::vector<int>{HelpContextOf(action)});
    }
    // File > Compress Files and Tools > Delete by their access keys, and the
    // list's context menu.
    const std::tuple<Qt::Key, Qt::Key, int> entries[] = {{Qt::Key_F, Qt::Key_M, 10030}, {Qt::Key_T, Qt::Key_D, 10010}};
    for (const auto& [menu, entry, context] : entries) {
        dialogs_->HelpPopups.clear();
        // Alt plus the menu's access key opens it, then the entry's key picks Compress Files
        // (10030) or Delete (10010).
        QTest::keyClick(&W(), menu, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QTest::keyClick(QApplication::activePopupWidget(), entry);
        QTRY_COMPARE(dialogs_->HelpPopups, std::vector<int>{context});
    }
    // Every popup must be closed before the list's context menu is opened.
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    dialogs_->HelpPopups.clear();
    W().ListMenu()->popup(W().mapToGlobal(QPoint(50, 50)));
    QTRY_VERIFY(W().ListMenu()->isVisible());
    // The entry is reached with the keyboard, as a user would.
    QTest::keyClick(W().ListMenu(), Qt::Key_Down);
    QTest::keyClick(W().ListMenu(), Qt::Key_Return);
    QTRY_COMPARE(dialogs_->HelpPopups, std::vector<int>{10055});
    // Leaving help mode: nothing ran and all six rows are still there.
    W().Action(WhatsThisCmd)->trigger();
    QVERIFY(!W().RunActive());
    QCOMPARE(W().List().EntryList.size(), 6u);
}

// While a folder is scanned panel 1 says where; while a list loads or is
// saved the progress bar shows. Both are gone after.
void MainWindowTest::progressAndSearchWhileBusy() {
    MakeSite();
    Write("site/sub/g.html", Page);
    Open();
    QString searching;
    // A zero-delay timer fires only when events are processed, which happens during the folder
    // scan, so it reads panel 1 while the search is still going.
    QTimer::singleShot(0, &W(), [&] { searching = W().StatusPanelText(1); });
    dialogs_->Folders.push_back(QString::fromStdString(SitePath("")));
    W().Action(AddDirCmd)->trigger();
    QVERIFY2(searching.startsWith(QStringLiteral("Press Esc to abort! Searching: ")), qPrintable(searching));
    QVERIFY(searching.endsWith(QStringLiteral("*.*")));
    // Once the scan ends, panel 1 shows the size totals again.
    QTRY_COMPARE(W().StatusPanelText(1),
                 QString::fromStdString(StatusTotals(W().List().EntryList, ",").Sizes));

    auto watchProgress = [&](int* maximum) {
        QTest::qWait(30);  // events are let through at most every 20 ms
        // Queued so it reads the progress bar while the next operation is running; -1 means the
        // bar was hidden.
        QTimer::singleShot(0, &W(), [this, maximum] {
            *maximum = W().Progress()->isVisible() ? W().Progress()->maximum() : -1;
        });
    };
    const QString list = QString::fromStdString(*home_ / "seven.lst");
    dialogs_->SaveNames.push_back(list);
    int saving = 0;
    watchProgress(&saving);
    W().Action(SaveListCmd)->trigger();
    // Seven rows, the six pages plus sub/g.html, at one step per row.
    QCOMPARE(saving, 7);  // one step a row
    QVERIFY(W().Progress()->isHidden());
    int loading = 0;
    watchProgress(&loading);
    dialogs_->OpenNames.push_back(list);
    W().Action(LoadListCmd)->trigger();
    // Loading counts in bytes, so its maximum is the list file's size.
    QCOMPARE(loading, int(test::ReadText(list.toStdString()).size()));  // bytes
    QVERIFY(W().Progress()->isHidden());
    QCOMPARE(W().List().EntryList.size(), 7u);
}

void MainWindowTest::longPathsShortenedInTheMiddle() {
    Open();
    auto* panel = W().findChild<TStatusPanel*>(QStringLiteral("sbPanel1"));
    QVERIFY(panel != nullptr);
    // The text is much wider than the panel, with a fixed start and end.
    const QString path = QStringLiteral("Press Esc to abort! Searching: /srv/www/") + QString(40, QLatin1Char('x')) +
                         QStringLiteral("/very/deep/folder/of/the/site/*.*");
    panel->SetText(path);
    panel->resize(220, panel->height());
    const QString shown = panel->ShownText();
    // The middle is replaced by an ellipsis, keeping both the start and the "*.*" at the end.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("Press")));
    QVERIFY(shown.endsWith(QStringLiteral("*.*")));
    // The shortened text fits the width less a 22-pixel margin.
    QVERIFY(panel->fontMetrics().horizontalAdvance(shown) <= 220 - 22);
    panel->resize(2000, panel->height());
    // With room enough, the full text is shown unchanged.
    QCOMPARE(panel->ShownText(), path);
}

void MainWindowTest::runKeepsTheRowInSight() {
    // Sixty pages, enough that the small window cannot show them all.
    for (int i = 0; i < 60; ++i) Write("site/p" + std::to_string(100 + i) + ".html", Page);
    Open();
    W().resize(600, 260);
    AddSite();
    QTableView* view = W().FileView();
    // Starting at the bottom, so the run has to scroll up to reach its first row.
    view->scrollToBottom();
    Idle();
    QSignalSpy finished(&W(), &TfmMain::RunFinished);
    std::vector<int> topRows;
    W().RunSettings.BeforeFile = [&](std::size_t) {};
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { topRows.push_back(view->rowAt(0)); });
    // Records the top visible row every millisecond while the run goes on.
    watch.start(1);
    W().Action(CompressCmd)->trigger();
    QTRY_COMPARE(finished.count(), 1);
    watch.stop();
    // The run starts at the top and goes down with the files.
    QVERIFY(!topRows.empty());
    QCOMPARE(topRows.front(), 0);
    // Top rows only go down during the run, and at the end the last row is visible.
    QVERIFY(std::is_sorted(topRows.begin(), topRows.end()));
    const QRect last = view->visualRect(W().Model()->index(59, 0));
    QVERIFY(view->viewport()->rect().intersects(last));
}

// Nothing waits for an answer in a "/c" run: what would be a message box
// goes to standard error. Outside such a run the same problem is shown.
void MainWindowTest::batchRunShowsNoMessage() {
    MakeSite();
    const std::string list = Write("one.lst", SitePath("a.html") + "\r\n");
    // A settings file with a value of the wrong type for Recurse.
    Write("trimora/Trimora.conf", "[General]\nRecurse=maybe\nShowTips=0\n");
    TMainWindowSetup setup;
    setup.Parameters = {QStringLiteral("/c"), QString::fromStdString(list)};
    window_ = std::make_unique<TfmMain>(*dialogs_, *desktop_, setup);
    QSignalSpy ended(window_.get(), &TfmMain::BatchFinished);
    W().show();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended[0][0].toInt(), 0);
    // In the batch run the problem is not shown as a message, and the run still ends with 0.
    QVERIFY(dialogs_->Messages.empty());
    window_.reset();

    // Written again, so the second window starts from the same bad value whatever the first run
    // left.
    Write("trimora/Trimora.conf", "[General]\nRecurse=maybe\nShowTips=0\n");
    Open({}, true);
    QTRY_COMPARE(dialogs_->Messages.size(), 1u);
    // Outside a batch run the same problem becomes one critical message.
    QCOMPARE(dialogs_->Messages[0].Text, QStringLiteral("Invalid data type for 'Recurse'"));
    QCOMPARE(dialogs_->Messages[0].Icon, QMessageBox::Critical);
}

void MainWindowTest::everyControlHasAName() {
    MakeSite();
    Open();
    AddSite();
    // Lists the controls that have no name; after a folder is added, none may remain.
    QCOMPARE(test::UnnamedControls(&W()), QStringList());
    QCOMPARE(W().FileView()->accessibleName(), QStringLiteral("Files"));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
