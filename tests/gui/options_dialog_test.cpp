/*
 * Drives the options dialog through OptionsFixture, with one Qt Test slot per behaviour. Each test
 * opens the dialog, sometimes on a given page, works its controls by object name, and checks what
 * the dialog shows or what OK and Cancel leave in the fixture's settings, toolbar, tag-settings
 * file and file association. Before each test, init builds a fresh fixture, and cleanup destroys
 * it afterwards; both reset the thread priority to 0, because the slider changes it at once and
 * Cancel keeps it. Toolbar tests drag entries between the available and current lists with a
 * custom MIME payload. Two tests reach outside the dialog: one restarts the engine and the
 * command-line tool on the saved rules file, and the other re-runs this test program as an
 * unprivileged user.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWindow>

#include "options_fixture.h"
#include "thread_priority.h"
#include "widget_text.h"

using namespace trimora;
using namespace trimora::gui;
using trimora::test::OptionsFixture;

class OptionsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // A new fixture per test means no dialog, settings or toolbar state carries over from the
        // previous slot.
        fixture_ = std::make_unique<OptionsFixture>();
        // Priority is reset on both sides of each test, because the slider tests leave it changed
        // even after Cancel.
        app::ApplyThreadPriority(0);
    }
    void cleanup() {
        fixture_.reset();
        app::ApplyThreadPriority(0);
    }

    void pagesAndButtons();
    void openingFollowsTheStoredChoices_data();
    void openingFollowsTheStoredChoices();
    void clickRulesAndTheGroupsEnablingComesBack();
    void okStoresWhatTheControlsShow();
    void okWithNoChangeWritesTheSameFile();
    void cancelChangesNothing();
    void editThenRestartShowsInTheOutputAndTheCli();
    void browseButtons();
    void associationFollowsTheBox();
    void toolbarListsFromTheToolbar();
    void separatorsDragAndAdd();
    void toolbarEntriesMove();
    void okRebuildsTheToolbar();
    void toolbarPageLayout();
    void accessWord_data();
    void accessWord();
    void sliderActsAtOnceAndCancelKeepsIt();
    void sliderShowsARefusedRaise();
    void boundsAreStored();
    void everyControlHasANameAndItsHelp();

private:
    // Only valid between init and cleanup, while fixture_ holds a fixture.
    OptionsFixture& F() { return *fixture_; }
    template <typename T>
    T* Control(const char* name) {
        // Looks up a child of the currently open dialog by object name, so the dialog must have
        // been opened first.
        return test::Child<T>(F().Dialog.get(), name);
    }
    std::unique_ptr<OptionsFixture> fixture_;
};

namespace {

// Every control on the Compress page whose enabled state depends on the radio choices. The lambda
// in clickRulesAndTheGroupsEnablingComesBack builds its list in this array's order, so its
// expected lists must follow the same order.
const char* const CompressControls[] = {"gbExistingFile", "rbDelExist", "cbRecycle",  "rbRenExist",
                                        "edSuffix",       "rbMove",     "edMove",     "btBrowse1",
                                        "edOtherFldr",    "btBrowse2",  "cbPreserveDir"};
// The radios checked against the "chosen" column. Any radio not listed in a data row must be
// unchecked.
const char* const CompressRadios[] = {"rbOutDirOriginal", "rbOutDirOther", "rbDelExist", "rbRenExist", "rbMove"};

QStringList Entries(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Dropping at a row's centre gives a position that unambiguously belongs to that row.
QPoint RowCentre(const QListWidget* list, int row) { return list->visualItemRect(list->item(row)).center(); }

// The payload carries only the source list's object name, so the entry to drag is chosen by making
// it the source's current row first. The return value is whether the drop was accepted, which lets
// tests assert that a drop is refused.
bool DragEntry(QListWidget* from, int row, QListWidget* to, const QPoint& at) {
    from->setCurrentRow(row);
    return test::DragOnto(to, QStringLiteral("application/x-trimora-toolbar-entry"), from->objectName().toUtf8(),
                          at);
}

}  // namespace

void OptionsDialogTest::pagesAndButtons() {
    TfmOptions& dialog = F().Open();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(dialog.minimumSize(), QSize(300, 350));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    QStringList pages;
    for (int i = 0; i < F().Tabs()->count(); ++i) pages << F().Tabs()->tabText(i);
    QCOMPARE(pages, QStringList({"Compress", "Individual Tags", "File Formats", "Toolbar", "Other"}));
    QCOMPARE(F().Tabs()->currentIndex(), 0);
    // OK is the default button, so Return accepts the dialog.
    QVERIFY(static_cast<QPushButton*>(F().Button("btOK"))->isDefault());
    // Button2 and Button3 stay hidden until the access word is typed; see accessWord.
    QVERIFY(!F().Button("Button2")->isVisible());
    QVERIFY(!F().Button("Button3")->isVisible());
    // Escape rejects the dialog the same way Cancel does.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void OptionsDialogTest::openingFollowsTheStoredChoices_data() {
    // Each row gives a stored CompressOptions value and the expected state. Radios and controls
    // not named in a row must be unchecked or disabled.
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("ticked");
    const QStringList group = {"gbExistingFile", "rbDelExist", "rbRenExist", "rbMove"};
    QTest::newRow("40: move, recycle") << 40 << QStringList{"rbOutDirOriginal", "rbMove"}
                                       << group + QStringList{"edMove", "btBrowse1"} << QStringList{"cbRecycle"};
    QTest::newRow("16: suffix") << 16 << QStringList{"rbOutDirOriginal", "rbRenExist"} << group + QStringList{"edSuffix"}
                                << QStringList{};
    QTest::newRow("4: delete") << 4 << QStringList{"rbOutDirOriginal", "rbDelExist"} << group + QStringList{"cbRecycle"}
                               << QStringList{};
    QTest::newRow("12: delete to the trash") << 12 << QStringList{"rbOutDirOriginal", "rbDelExist"}
                                             << group + QStringList{"cbRecycle"} << QStringList{"cbRecycle"};
    QTest::newRow("0: the starting choice") << 0 << QStringList{"rbOutDirOriginal", "rbDelExist"}
                                            << group + QStringList{"cbRecycle"} << QStringList{};
    // Choosing the other folder disables the whole existing-file group, even though the move
    // choice and the preserve box keep their state.
    QTest::newRow("35: other folder, preserved")
        << 35 << QStringList{"rbOutDirOther", "rbMove"} << QStringList{"edOtherFldr", "btBrowse2", "cbPreserveDir"}
        << QStringList{"cbPreserveDir"};
}

void OptionsDialogTest::openingFollowsTheStoredChoices() {
    QFETCH(int, options);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, ticked);
    F().Settings.CompressOptions = static_cast<std::uint32_t>(options);
    F().Open();
    // Each check is two-sided: a control must be on exactly when the row names it, so an extra
    // checked or enabled control also fails.
    for (const char* radio : CompressRadios)
        QVERIFY2(Control<QRadioButton>(radio)->isChecked() == chosen.contains(QLatin1String(radio)), radio);
    for (const char* control : CompressControls)
        QVERIFY2(Control<QWidget>(control)->isEnabled() == enabled.contains(QLatin1String(control)), control);
    for (const char* box : {"cbRecycle", "cbPreserveDir"})
        QVERIFY2(Control<QCheckBox>(box)->isChecked() == ticked.contains(QLatin1String(box)), box);
}

void OptionsDialogTest::clickRulesAndTheGroupsEnablingComesBack() {
    F().Open();
    // Collects the enabled controls in CompressControls order, so the result can be compared with
    // a literal list.
    auto enabledOnes = [this] {
        QStringList enabled;
        for (const char* control : CompressControls)
            if (Control<QWidget>(control)->isEnabled()) enabled << QLatin1String(control);
        return enabled;
    };
    const QStringList group = {"gbExistingFile", "rbDelExist", "rbRenExist", "rbMove"};
    // Each click goes to a small offset inside the radio, as a real user click would.
    QTest::mouseClick(Control<QRadioButton>("rbRenExist"), Qt::LeftButton, {}, QPoint(6, 8));
    QCOMPARE(enabledOnes(), QStringList({"gbExistingFile", "rbDelExist", "rbRenExist", "edSuffix", "rbMove"}));
    QTest::mouseClick(Control<QRadioButton>("rbOutDirOther"), Qt::LeftButton, {}, QPoint(6, 8));
    // Switching to the other folder disables the existing-file group and enables only the folder
    // edit, its browse button and the preserve box.
    QCOMPARE(enabledOnes(), QStringList({"edOtherFldr", "btBrowse2", "cbPreserveDir"}));
    QTest::mouseClick(Control<QRadioButton>("rbOutDirOriginal"), Qt::LeftButton, {}, QPoint(6, 8));
    // Going back to the original folder re-enables the group with the rename choice still
    // selected, so the suffix edit comes back rather than the default.
    QCOMPARE(enabledOnes(), QStringList({"gbExistingFile", "rbDelExist", "rbRenExist", "edSuffix", "rbMove"}));
    QTest::mouseClick(Control<QRadioButton>("rbDelExist"), Qt::LeftButton, {}, QPoint(6, 8));
    // Choosing delete swaps the suffix edit for the recycle box.
    QCOMPARE(enabledOnes(), QStringList({"gbExistingFile", "rbDelExist", "cbRecycle", "rbRenExist", "rbMove"}));
}

void OptionsDialogTest::okStoresWhatTheControlsShow() {
    F().Open();
    Control<QRadioButton>("rbOutDirOther")->click();
    F().Edit("edOtherFldr")->setText(QStringLiteral("/srv/www-small"));
    Control<QCheckBox>("cbPreserveDir")->click();
    // The surrounding spaces check that the suffix is stored exactly as typed, without trimming.
    F().Edit("edSuffix")->setText(QStringLiteral(" .orig "));
    QVERIFY(Control<QCheckBox>("cbVerifyPages")->isChecked());
    Control<QCheckBox>("cbVerifyPages")->click();
    // Page 4 is "Other", which holds the recurse and auto save/load boxes.
    F().Tabs()->setCurrentIndex(4);
    Control<QCheckBox>("cbRecurse")->click();
    Control<QCheckBox>("cbAutoSaveLoad")->click();
    F().PressOk();
    // Disabled controls count with their state: Move and the trash box stay.
    QCOMPARE(F().Settings.CompressOptions, coOtherFolder | coPreserveDirs | coMove | coRecycle);
    QCOMPARE(F().Settings.OtherFolder, QStringLiteral("/srv/www-small"));
    QCOMPARE(F().Settings.Suffix, QStringLiteral(" .orig "));
    // The move folder was never touched, so it must still be the default.
    QCOMPARE(F().Settings.MoveFolder, app::DefaultMoveFolder());
    QVERIFY(!F().Settings.Recurse);
    QVERIFY(!F().Settings.AutoSaveLoad);
    QVERIFY(!F().Settings.VerifyPages);
}

void OptionsDialogTest::okWithNoChangeWritesTheSameFile() {
    const std::string file = OptionsFixture::TagSettingsFile();
    // Overwriting the file after the engine has read it shows that OK writes the dialog's rules,
    // not whatever is on disk. Here those rules are the built-in bytes.
    test::WriteText(file, "stale");  // the engine has read the file already
    const app::TrimoraSettings before = F().Settings;
    F().Open();
    F().PressOk();
    // With no edits, the bytes written must equal the built-in rules exactly.
    const auto builtIn = DefaultRuleBytes();
    QCOMPARE(test::ReadBytes(file), std::vector<std::uint8_t>(builtIn.begin(), builtIn.end()));
    QCOMPARE(F().Settings.CompressOptions, before.CompressOptions);
    QCOMPARE(F().Settings.MoveFolder, before.MoveFolder);
    QCOMPARE(F().Settings.Suffix, before.Suffix);
    QCOMPARE(F().Settings.Recurse, before.Recurse);
}

void OptionsDialogTest::cancelChangesNothing() {
    F().Open();
    // Changes are made on three pages (Compress, File Formats and Toolbar) before Cancel, so
    // Cancel must discard all of them.
    Control<QRadioButton>("rbRenExist")->click();
    F().Tabs()->setCurrentIndex(2);
    Control<QCheckBox>("cbAssociateLst")->click();
    F().Tabs()->setCurrentIndex(3);
    F().Dialog->ToolbarPage()->CurItems()->setCurrentRow(0);
    F().Dialog->ToolbarPage()->btnRemoveClick();
    QTest::mouseClick(F().Button("btCancel"), Qt::LeftButton);
    // The dialog is destroyed before checking, so anything done on teardown is included in what
    // Cancel must not change.
    F().Dialog.reset();
    QCOMPARE(F().Settings.CompressOptions, app::DefaultCompressOptions);
    QCOMPARE(ToolbarButtons(F().Toolbar), app::DefaultToolbarButtons());
    // The association must still be absent after the box was ticked and then cancelled.
    QVERIFY(!app::AssociateLst(false, false, F().Context.Association));
}

void OptionsDialogTest::editThenRestartShowsInTheOutputAndTheCli() {
    // Stop renaming EM to I, and keep the DOCTYPE.
    F().Open(1);
    F().Click({"*.html;*.htm", "EM"});
    Control<QCheckBox>("cbReplaceTag")->click();
    F().Click({"*.html;*.htm", "!DOCTYPE"});
    Control<QCheckBox>("cbRemTag")->click();
    F().PressOk();

    // A new engine reads the file that OK just wrote, so the checks below prove the rules were
    // saved, not just held in memory.
    TTrimora restarted(OptionsFixture::TagSettingsFile());
    const std::string page = "<!DOCTYPE html>\n<p>a <em>b</em> <strong>c</strong></p>\n";
    std::vector<std::uint8_t> output;
    QVERIFY(restarted.CompressBytes("index.html", {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()},
                                    output));
    const std::string compressed(output.begin(), output.end());
    QVERIFY2(compressed.find("<!DOCTYPE html>") != std::string::npos, compressed.c_str());
    QVERIFY2(compressed.find("<em>b</em>") != std::string::npos, compressed.c_str());
    // STRONG is still rewritten to B, which shows that the untouched rules survived the edit.
    QVERIFY2(compressed.find("<B>c</B>") != std::string::npos, compressed.c_str());

    QProcess cli;
    // The command-line tool reads the same saved file on its own. It gets 30 seconds to finish.
    cli.start(QStringLiteral(TRIMORA_CLI_PATH), {"rules", "show", app::TagSettingsPath()});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QString shown = QString::fromUtf8(cli.readAllStandardOutput());
    // EM keeps its replacement text "I", but its flags become none. Unticking the box clears the
    // flag and leaves the text alone.
    QVERIFY2(shown.contains(QLatin1String("tag \"EM\" replace \"I\" flags none\n")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("tag \"!DOCTYPE\" flags tfRemoveWhitespace\n")), qPrintable(shown));
}

void OptionsDialogTest::browseButtons() {
    F().Open();
    // The fake folder picker answers in order: the first browse gets "/srv/originals", and the
    // second gets an empty string, which acts as a cancelled pick.
    F().Dialogs.Folders = {QStringLiteral("/srv/originals"), QString()};
    QTest::mouseClick(F().Button("btBrowse1"), Qt::LeftButton);
    QCOMPARE(F().Edit("edMove")->text(), QStringLiteral("/srv/originals"));
    Control<QRadioButton>("rbOutDirOther")->click();
    F().Edit("edOtherFldr")->setText(QStringLiteral("out"));
    QTest::mouseClick(F().Button("btBrowse2"), Qt::LeftButton);
    // The cancelled pick leaves the edit's typed text "out" unchanged.
    QCOMPARE(F().Edit("edOtherFldr")->text(), QStringLiteral("out"));
    // Both browse buttons ask with the same caption, recorded once per pick.
    QCOMPARE(F().Dialogs.FolderCaptions, std::vector<QString>({"Select Directory", "Select Directory"}));
}

void OptionsDialogTest::associationFollowsTheBox() {
    const app::LstAssociation& association = F().Context.Association;
    // Page 2 is "File Formats". The box starts unticked because no association exists yet.
    F().Open(2);
    QVERIFY(!Control<QCheckBox>("cbAssociateLst")->isChecked());
    Control<QCheckBox>("cbAssociateLst")->click();
    F().PressOk();
    QVERIFY(app::AssociateLst(false, false, association));
    QVERIFY(QFile::exists(association.DesktopFile()));

    F().Open(2);
    // Reopening shows the association that the first OK made, and unticking it removes the desktop
    // file.
    QVERIFY(Control<QCheckBox>("cbAssociateLst")->isChecked());
    Control<QCheckBox>("cbAssociateLst")->click();
    F().PressOk();
    QVERIFY(!QFile::exists(association.DesktopFile()));
}

void OptionsDialogTest::toolbarListsFromTheToolbar() {
    F().Open(3);
    TToolbarPage* page = F().Dialog->ToolbarPage();
    // The toolbar list mirrors the fixture's default toolbar, with "-" for each separator and the
    // menu texts with their accelerators.
    QCOMPARE(Entries(page->CurItems()),
             QStringList({"Co&mpress Files", "-", "C&rop", "&Delete", "-", "Add &Directory...", "&New List",
                          "&Load List...", "&Save List...", "-", "Preview in Default Browser"}));
    QCOMPARE(page->Buttons(), app::DefaultToolbarButtons());
    const QStringList available = Entries(page->AvailItems());
    // Worked count: the default toolbar has 8 non-separator entries, so 21 less those 8, plus one
    // "-", gives 14 available entries.
    QCOMPARE(available.size(), 21 - 8 + 1);
    QCOMPARE(available.first(), QStringLiteral("-"));
    QStringList shown;
    for (const QString& text : available) shown << StripAccelerators(text);
    QStringList sorted = shown;
    // The available list must be in case-insensitive order once accelerators are stripped.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(shown, sorted);
    QVERIFY(shown.contains(QStringLiteral("Show Tips")));
    // Entries already on the toolbar are not offered again.
    QVERIFY(!shown.contains(QStringLiteral("Compress Files")));
    QCOMPARE(page->AvailItems()->visualItemRect(page->AvailItems()->item(0)).height(), 20);
}

void OptionsDialogTest::separatorsDragAndAdd() {
    F().Open(3);
    TToolbarPage* page = F().Dialog->ToolbarPage();
    QListWidget* available = page->AvailItems();
    QListWidget* current = page->CurItems();
    // Three drags of "-" onto row 0 insert three separators ahead of CompressCmd. The available
    // list still holds one "-", so separators are not used up.
    for (int i = 0; i < 3; ++i) QVERIFY(DragEntry(available, 0, current, RowCentre(current, 0)));
    // Buttons() reports a separator as an empty string.
    QCOMPARE(page->Buttons().mid(0, 4), QStringList({"", "", "", "CompressCmd"}));
    QCOMPARE(Entries(available).count(QStringLiteral("-")), 1);
    // Dropped back, a separator simply goes.
    QVERIFY(DragEntry(current, 0, available, RowCentre(available, 3)));
    // Worked count: 11 default entries plus 3 separators make 14, and dragging one back leaves 13.
    // The available list still has exactly one "-".
    QCOMPARE(current->count(), 13);
    QCOMPARE(Entries(available).count(QStringLiteral("-")), 1);
    // The Add button moves "-" like any other entry.
    available->setCurrentRow(0);
    QTest::mouseClick(test::Child<QPushButton>(page, "btnAdd"), Qt::LeftButton);
    QCOMPARE(Entries(available).count(QStringLiteral("-")), 0);
    QCOMPARE(Entries(current).last(), QStringLiteral("-"));
    // The available list cannot be reordered.
    QVERIFY(!DragEntry(available, 1, available, RowCentre(available, 3)));
}

void OptionsDialogTest::toolbarEntriesMove() {
    F().Open(3);
    TToolbarPage* page = F().Dialog->ToolbarPage();
    QListWidget* available = page->AvailItems();
    QListWidget* current = page->CurItems();
    // Downward within the toolbar list: the mark stands after the entry.
    current->setCurrentRow(0);
    bool after = false;
    // Dragging the current list's row 0 down over row 3 places the mark after row 3. The same
    // point with the available list as the source places it before row 3.
    QCOMPARE(page->MarkRow(current, current, RowCentre(current, 3), &after), 3);
    QVERIFY(after);
    QCOMPARE(page->MarkRow(available, current, RowCentre(current, 3), &after), 3);
    QVERIFY(!after);
    QVERIFY(DragEntry(current, 0, current, RowCentre(current, 3)));
    // Worked order: Compress, -, Crop, Delete becomes -, Crop, Delete, Compress, with the moved
    // entry still selected at row 3.
    QCOMPARE(page->Buttons().mid(0, 4), QStringList({"", "CropCmd", "DeleteCmd", "CompressCmd"}));
    QCOMPARE(current->currentRow(), 3);
    // From the available list, before the entry under the pointer or at the end.
    const int about = static_cast<int>(Entries(available).indexOf(QStringLiteral("&About")));
    QVERIFY(DragEntry(available, about, current, RowCentre(current, 1)));
    QCOMPARE(page->Buttons()[1], QStringLiteral("AboutCmd"));
    QVERIFY(!Entries(available).contains(QStringLiteral("&About")));
    // A point just above the bottom of the viewport lies below every row, so the entry is
    // appended. The count goes from 11 to 12 with About, then to 13.
    QVERIFY(DragEntry(available, 1, current, QPoint(10, current->viewport()->height() - 3)));
    QCOMPARE(current->count(), 13);
    // Back to the available list, sorted in.
    QVERIFY(DragEntry(current, 1, available, RowCentre(available, 0)));
    // About returns to the available list in sorted position, at index 1 right after "-".
    QVERIFY(Entries(available).indexOf(QStringLiteral("&About")) == 1);

    current->setCurrentRow(0);
    // Up on row 0 and Down on the last row have no effect. Down on row 0 swaps the separator with
    // CropCmd and moves the selection with it.
    QTest::mouseClick(test::Child<QPushButton>(page, "btnUp"), Qt::LeftButton);
    QCOMPARE(current->currentRow(), 0);
    QTest::mouseClick(test::Child<QPushButton>(page, "btnDown"), Qt::LeftButton);
    QCOMPARE(current->currentRow(), 1);
    QCOMPARE(page->Buttons().mid(0, 2), QStringList({"CropCmd", ""}));
    current->setCurrentRow(current->count() - 1);
    QTest::mouseClick(test::Child<QPushButton>(page, "btnDown"), Qt::LeftButton);
    QCOMPARE(current->currentRow(), current->count() - 1);
    QTest::mouseClick(test::Child<QPushButton>(page, "btnRemove"), Qt::LeftButton);
    // Removing the last entry takes the count from 12 to 11.
    QCOMPARE(current->count(), 11);
}

void OptionsDialogTest::okRebuildsTheToolbar() {
    // The toolbar is hidden first, so the test also checks that OK shows it again.
    F().Toolbar.setVisible(false);
    F().Open(3);
    TToolbarPage* page = F().Dialog->ToolbarPage();
    page->CurItems()->setCurrentRow(0);
    page->btnRemoveClick();
    // The expected buttons are read from the page before OK, after row 0 was removed.
    const QStringList wanted = page->Buttons();
    F().PressOk();
    QCOMPARE(ToolbarButtons(F().Toolbar), wanted);
    QVERIFY(!F().Toolbar.isHidden());
}

void OptionsDialogTest::toolbarPageLayout() {
    F().Open(3);
    TToolbarPage* page = F().Dialog->ToolbarPage();
    // The layout is checked at the minimum size and at a larger one. For example, a page 400 wide
    // and 300 high gives lists 170 wide and 250 high, with the current list at x 215.
    for (const QSize size : {QSize(300, 350), QSize(523, 611)}) {
        F().Dialog->resize(size);
        QCoreApplication::processEvents();
        const int width = page->width(), height = page->height();
        QCOMPARE(page->AvailItems()->width(), width / 2 - 30);
        QCOMPARE(page->CurItems()->width(), width / 2 - 30);
        QCOMPARE(page->CurItems()->x(), width / 2 + 15);
        QCOMPARE(page->AvailItems()->height(), height - 50);
        QCOMPARE(page->CurItems()->height(), height - 50);
        auto* add = test::Child<QPushButton>(page, "btnAdd");
        // The Add button ends 5 pixels to the left of the current list.
        QCOMPARE(add->geometry().right() + 1 + 5, page->CurItems()->x());
        QVERIFY(add->y() < test::Child<QPushButton>(page, "btnDown")->y());
    }
}

void OptionsDialogTest::accessWord_data() {
    // Letters are sent as key presses and releases with Ctrl held whenever the last marker was
    // '^'.
    QTest::addColumn<QString>("typed");  // '^' presses Ctrl again, '.' releases it
    QTest::addColumn<bool>("revealed");
    QTest::newRow("the word") << "^QUORVEND" << true;
    QTest::newRow("lower case counts") << "^quorvend" << true;
    QTest::newRow("a wrong letter restarts") << "^QUOXRVEND" << false;
    // After the wrong letter, typing the whole word from the start still works.
    QTest::newRow("then the whole word") << "^QUOXQUORVEND" << true;
    QTest::newRow("Ctrl released in between") << "^QUOR.^VEND" << false;
    QTest::newRow("without Ctrl") << ".QUORVEND" << false;
}

void OptionsDialogTest::accessWord() {
    QFETCH(QString, typed);
    QFETCH(bool, revealed);
    TfmOptions& dialog = F().Open();
    QWindow* window = dialog.windowHandle();
    // KeyPos is static, so it is set before typing to start the word from the first letter in
    // every row.
    TfmOptions::KeyPos = 1;
    bool control = false;
    for (const QChar c : typed) {
        if (c == '^') {
            // Only the Ctrl press is sent here; Ctrl stays down for the following letters until a
            // '.' arrives.
            QTest::simulateEvent(window, true, Qt::Key_Control, Qt::ControlModifier, QString(), false);
            control = true;
        } else if (c == '.') {
            // No release is sent unless Ctrl is down, so the leading '.' in "without Ctrl" sends
            // nothing.
            if (control) QTest::simulateEvent(window, false, Qt::Key_Control, {}, QString(), false);
            control = false;
        } else {
            // Qt::Key_A to Key_Z are consecutive, so an uppercased letter maps to its key code. A
            // lowercase 'q', for example, becomes Key_Q.
            const int key = Qt::Key_A + (c.toUpper().toLatin1() - 'A');
            const Qt::KeyboardModifiers modifiers = control ? Qt::ControlModifier : Qt::NoModifier;
            // With Ctrl held, the event carries no text, as with a real Ctrl combination.
            QTest::simulateEvent(window, true, key, modifiers, control ? QString() : QString(c), false);
            QTest::simulateEvent(window, false, key, modifiers, control ? QString() : QString(c), false);
        }
    }
    QCOMPARE(F().Button("Button2")->isVisible(), revealed);
    QCOMPARE(F().Button("Button3")->isVisible(), revealed);
    // A dialog opened again hides them.
    F().Open();
    QVERIFY(!F().Button("Button2")->isVisible());
}

void OptionsDialogTest::sliderActsAtOnceAndCancelKeepsIt() {
    // Skipped unless running as root, because the raise to Time Critical must succeed here.
    if (::geteuid() != 0) QSKIP("raising the priority needs root; sliderShowsARefusedRaise covers a normal user");
    F().Open(4);
    auto* slider = Control<QSlider>("TrackBar1");
    // Slider value 4 means Normal, and value 7 means Time Critical, which is thread priority 15.
    QCOMPARE(slider->value(), 4);
    QCOMPARE(Control<QLabel>("lbThreadPriority")->text(), QStringLiteral("Normal"));
    slider->setValue(7);
    QCOMPARE(Control<QLabel>("lbThreadPriority")->text(), QStringLiteral("Time Critical"));
    QCOMPARE(app::CurrentThreadPriority(), 15);
    QTest::mouseClick(F().Button("btCancel"), Qt::LeftButton);
    F().Dialog.reset();
    // Cancel does not undo the priority, because the slider applied it as soon as it moved.
    QCOMPARE(app::CurrentThreadPriority(), 15);
    // The next opening shows the priority in force.
    F().Open(4);
    // Reopening shows the priority in force rather than a stored setting.
    QCOMPARE(Control<QSlider>("TrackBar1")->value(), 7);
    QCOMPARE(Control<QLabel>("lbThreadPriority")->text(), QStringLiteral("Time Critical"));
}

void OptionsDialogTest::sliderShowsARefusedRaise() {
    if (::geteuid() == 0) {
        // Root may raise the priority: run this test again as nobody, with a
        // runtime folder of its own (the test makes its home itself).
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QByteArray runtimePath = runtime.path().toLocal8Bit();
        // The runtime folder goes to uid and gid 65534, so the child can use it after dropping
        // privileges.
        QCOMPARE(::chown(runtimePath.constData(), 65534, 65534), 0);
        const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
        const pid_t child = ::fork();
        // The child drops privileges and re-runs only this slot in this program. The group must be
        // set before the user, because without root setgid would fail.
        if (child == 0) {
            ::setenv("XDG_RUNTIME_DIR", runtimePath.constData(), 1);
            // Exit 3 means privileges could not be dropped, which the parent reports as a failure.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            ::execl(self.constData(), self.constData(), "sliderShowsARefusedRaise", "-silent",
                    static_cast<char*>(nullptr));
            ::_exit(4);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // Exit 4 means the program could not be started after the drop, so the test is skipped
        // instead of failed.
        if (WEXITSTATUS(status) == 4) QSKIP("the test program cannot be run as nobody here");
        // The child's own result decides this run, and the parent then stops without touching the
        // dialog.
        QCOMPARE(WEXITSTATUS(status), 0);
        return;
    }
    F().Open(4);
    auto* slider = Control<QSlider>("TrackBar1");
    // Value 1 means Idle, which is thread priority -15.
    slider->setValue(1);  // lowering is always allowed
    QCOMPARE(app::CurrentThreadPriority(), -15);
    QCOMPARE(Control<QLabel>("lbThreadPriority")->text(), QStringLiteral("Idle"));
    slider->setValue(5);  // raising back is not
    QCOMPARE(app::CurrentThreadPriority(), -15);
    // The refused raise snaps the slider back to 1 and the label back to Idle, so the dialog keeps
    // showing the priority in force.
    QCOMPARE(slider->value(), 1);
    QCOMPARE(Control<QLabel>("lbThreadPriority")->text(), QStringLiteral("Idle"));
}

void OptionsDialogTest::boundsAreStored() {
    F().Open();
    F().Dialog->setGeometry(40, 50, 420, 480);
    const QRect bounds = F().Dialog->geometry();
    // Destroying the dialog writes its bounds to the store, under "OptionsForm".
    F().Dialog.reset();
    QSettings& store = F().Store.Settings();
    QCOMPARE(store.value("OptionsForm/Width").toInt(), bounds.width());
    QCOMPARE(store.value("OptionsForm/Left").toInt(), bounds.left());
    {
        // A separate store reads the height back, which shows the values reached the settings
        // backend and were not just cached.
        app::SettingsStore reread;
        QCOMPARE(reread.Settings().value("OptionsForm/Height").toInt(), bounds.height());
    }
    F().Open();
    // The next dialog opens at the saved size.
    QCOMPARE(F().Dialog->size(), bounds.size());
}

void OptionsDialogTest::everyControlHasANameAndItsHelp() {
    TfmOptions& dialog = F().Open();
    // The joined list must be empty, meaning every control has an object name.
    QCOMPARE(test::UnnamedControls(&dialog).join(", "), QString());
    const std::pair<const char*, int> contexts[] = {
        {"tsCompress", 11000}, {"rbOutDirOriginal", 11050}, {"rbDelExist", 11010},    {"cbRecycle", 11020},
        {"rbRenExist", 11030}, {"edSuffix", 11030},         {"rbMove", 11040},        {"edMove", 11040},
        {"rbOutDirOther", 11060}, {"edOtherFldr", 11060},   {"tsFileFormats", 13000}, {"cbAssociateLst", 13040},
        {"tsToolbar", 14000},  {"tsOther", 15000},          {"TrackBar1", 15010},     {"cbRecurse", 15020},
        {"cbAutoSaveLoad", 15030}, {"cbVerifyPages", 11070}};
    for (const auto& [name, context] : contexts)
        QVERIFY2(Control<QWidget>(name)->whatsThis().contains(QStringLiteral("name=\"%1\"").arg(context)), name);
    QCOMPARE(Control<QWidget>("cbRecurse")->toolTip(), QStringLiteral("Adds the contents of the folder and any sub folders"));
    QCOMPARE(Control<QWidget>("TrackBar1")->toolTip(),
             QStringLiteral("Sets the thread priority - the higher the priority the faster but less responsive"));
}

QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
