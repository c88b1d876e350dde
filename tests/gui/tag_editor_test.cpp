/*
 * Drives the options dialog's rule-tree editor through a fixture that is rebuilt before each test
 * and destroyed after it, so no test sees another's edits. Each test opens the dialog with
 * argument 1, selects tree items by their path of texts, and then acts through keys, mouse clicks,
 * the context menu or the editor's own methods. It then checks the tree, the panel widgets, the
 * engine's formats after OK, or the settings file's text and bytes. A slot named X_data fills rows
 * that X reads column by column with QFETCH. Cancel, Build, Save and loading a built-in set are
 * checked for what they leave unchanged in the engine and the file.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTreeWidgetItemIterator>

#include "options_fixture.h"

using namespace trimora;
using namespace trimora::gui;
using trimora::test::OptionsFixture;

// The rule-tree editor of the options dialog, on the built-in rules.
class TagEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function, so each one gets a fresh fixture whose engine
    // and settings file start from the same rules.
    void init() { fixture_ = std::make_unique<OptionsFixture>(); }
    // Resetting after each test destroys the fixture with the dialog and engine it owns before the
    // next init builds new ones.
    void cleanup() { fixture_.reset(); }

    // Each private slot without a _data suffix runs as a test; a slot named X_data supplies the
    // rows for X.
    void openingShowsTheBuiltInRules();
    void selectingShowsEachItemsPanel_data();
    void selectingShowsEachItemsPanel();
    void dependentEnabling();
    void formatChangeIsStored();
    void renameInPlace();
    void deleteAsksOnlyAboveTenChildren();
    void deleteKeepsTheOthersSettings();
    void selectionAfterDelete_data();
    void selectionAfterDelete();
    void dropRules();
    void dropMovesWithEverythingBelow();
    void addTagOnASubTagAddsUnderItsFormat();
    void addSubTagKeepsTheSelection();
    void addedItemsReachTheFile();
    void contextMenuEnabling_data();
    void contextMenuEnabling();
    void shortcutsFollowTheLastOpening();
    void cancelLeavesEverything();
    void buildDropsEditsNotApplied();
    void saveAppliesWithoutWriting();
    void leavingDropsBitsThePanelDoesNotShow();
    void anEmptyTreeCanGetItsFirstFormat();
    void loadBuiltInRules_data();
    void loadBuiltInRules();
    void loadedRulesWaitForOk();
    void licenceAndStyleCommentFlags_data();
    void licenceAndStyleCommentFlags();
    void scriptMinifyFlags_data();
    void scriptMinifyFlags();

private:
    // Dereferences the fixture made in init, so it may only be called while a test runs, between
    // init and cleanup.
    OptionsFixture& F() { return *fixture_; }
    // Finds a widget of type T by object name among the open dialog's children; the tests use it
    // for the panel's radio buttons, check boxes and group boxes.
    template <typename T>
    T* Panel(const char* name) {
        return test::Child<T>(F().Dialog.get(), name);
    }
    std::unique_ptr<OptionsFixture> fixture_;
};

namespace {
// Pattern text of the second top-level format; most item paths below begin with it.
const QString Html = QStringLiteral("*.html;*.htm");

// Collects the column-0 texts of parent's children, or of the tree's top-level items when parent
// is null, in which case tree must be passed.
QStringList Texts(const QTreeWidgetItem* parent, const QTreeWidget* tree = nullptr) {
    QStringList texts;
    const int count = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) texts << (parent != nullptr ? parent->child(i) : tree->topLevelItem(i))->text(0);
    return texts;
}

// Reads the settings file whole, so a test can compare its text before and after the dialog.
std::string FileText(const std::string& path) { return test::ReadText(path); }
}  // namespace

void TagEditorTest::openingShowsTheBuiltInRules() {
    F().Open(1);
    QTreeWidget* tree = F().Tree();
    // The five formats come in this order, which fixes the indexes used elsewhere: the HTML format
    // is Formats()[1] and *.xml is Formats()[4].
    QCOMPARE(Texts(nullptr, tree), QStringList({"*.css", Html, "*.js", "*.vbs", "*.xml"}));
    QTreeWidgetItem* html = F().Item({Html});
    // 24 tags sit directly under the HTML format, so a tag appended later lands at index 24.
    QCOMPARE(html->childCount(), 24);
    QCOMPARE(html->child(0)->text(0), QStringLiteral("!DOCTYPE"));
    QCOMPARE(Texts(F().Item({Html, "SCRIPT"})), QStringList({"*javascript*", "*vb*"}));
    QCOMPARE(F().Item({Html, "META"})->childCount(), 8);
    QCOMPARE(F().Item({Html, "META"})->child(0)->text(0), QStringLiteral("*author*"));
    // The HTML format and both tags with sub tags start expanded.
    for (QTreeWidgetItem* item : {html, F().Item({Html, "META"}), F().Item({Html, "SCRIPT"})}) QVERIFY(item->isExpanded());

    // After opening, *.css is current, so the format group shows and both tag groups are hidden.
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QVERIFY(Panel<QGroupBox>("gbContent")->isVisible());
    QVERIFY(!Panel<QGroupBox>("gbTag")->isVisible());
    QVERIFY(!Panel<QGroupBox>("gbTagContent")->isVisible());
    // In the style mode the quoting, maximum-length and keep-comments widgets start disabled;
    // dependentEnabling shows them enabled once rbNormal0 is chosen.
    QVERIFY(Panel<QRadioButton>("rbStyle0")->isChecked());
    for (const char* disabled : {"cbRemQuotes", "lbMaxLen", "edMaxLen", "cbDontRemComments"})
        QVERIFY2(!Panel<QWidget>(disabled)->isEnabled(), disabled);
}

// Each row gives an item path, the radio button expected checked, which of the five checked boxes
// are ticked, and the expected replacement text.
void TagEditorTest::selectingShowsEachItemsPanel_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("replaceWith");
    QTest::newRow("SCRIPT") << QStringList{Html, "SCRIPT"} << "rbDoNotTouch" << QStringList{} << "";
    QTest::newRow("its *vb*") << QStringList{Html, "SCRIPT", "*vb*"} << "rbVBScript" << QStringList{} << "";
    QTest::newRow("its *javascript*") << QStringList{Html, "SCRIPT", "*javascript*"} << "rbScript" << QStringList{}
                                      << "";
    // EM is the only row with a replacement: its replace box is ticked and the replacement is I.
    QTest::newRow("EM") << QStringList{Html, "EM"} << "rbNormal" << QStringList{"cbReplaceTag"} << "I";
    QTest::newRow("META") << QStringList{Html, "META"} << "rbNormal"
                          << QStringList{"cbRemTag", "cbRemPreWhiteChar"} << "";
    QTest::newRow("PRE") << QStringList{Html, "PRE"} << "rbDoNotTouch" << QStringList{"cbRemPreWhiteChar"} << "";
    QTest::newRow("STYLE") << QStringList{Html, "STYLE"} << "rbStyle" << QStringList{} << "";
    // Format rows name the radio buttons suffixed 0, which belong to the format panel.
    QTest::newRow("html format") << QStringList{Html} << "rbNormal0" << QStringList{"cbRemQuotes"} << "";
    QTest::newRow("*.vbs") << QStringList{"*.vbs"} << "rbVBScript0" << QStringList{} << "";
    QTest::newRow("*.xml") << QStringList{"*.xml"} << "rbNormal0" << QStringList{} << "";
}

void TagEditorTest::selectingShowsEachItemsPanel() {
    QFETCH(QStringList, path);
    QFETCH(QString, mode);
    QFETCH(QStringList, ticked);
    QFETCH(QString, replaceWith);
    F().Open(1);
    F().Click(path);
    QVERIFY(Panel<QRadioButton>(mode.toLatin1().constData())->isChecked());
    for (const char* box : {"cbRemPreWhiteChar", "cbRemTag", "cbReplaceTag", "cbRemQuotes", "cbDontRemComments"})
        QCOMPARE(Panel<QCheckBox>(box)->isChecked(), ticked.contains(QLatin1String(box)));
    // A one-text path is a top-level format; longer paths are tags or sub tags, which show
    // gbTagContent instead of gbContent.
    const bool format = path.size() == 1;
    QCOMPARE(Panel<QGroupBox>("gbContent")->isVisible(), format);
    QCOMPARE(Panel<QGroupBox>("gbTagContent")->isVisible(), !format);
    // Only tag rows compare the replacement text; format rows leave replaceWith empty and skip
    // this check.
    if (!format) QCOMPARE(F().Edit("edReplaceTag")->text(), replaceWith);
    // *.xml is the only row whose maximum length is checked, and it reads 100.
    if (path == QStringList{"*.xml"}) QCOMPARE(F().Edit("edMaxLen")->text(), QStringLiteral("100"));
}

void TagEditorTest::dependentEnabling() {
    F().Open(1);
    F().Click({Html, "EM"});
    QVERIFY(F().Edit("edReplaceTag")->isEnabled());
    // Clicking inside the box unticks EM's replacement, and the edit is disabled at once.
    QTest::mouseClick(Panel<QCheckBox>("cbReplaceTag"), Qt::LeftButton, {}, QPoint(4, 8));
    QVERIFY(!F().Edit("edReplaceTag")->isEnabled());
    // Selecting BODY reloads the panel, and its replacement edit stays disabled.
    F().Click({Html, "BODY"});
    QVERIFY(!F().Edit("edReplaceTag")->isEnabled());
    // The *.js format's mode leaves the maximum length disabled; choosing rbNormal0 enables
    // quoting, the length label and edit, and the keep-comments box.
    F().Click({"*.js"});
    QVERIFY(!F().Edit("edMaxLen")->isEnabled());
    Panel<QRadioButton>("rbNormal0")->click();
    for (const char* enabled : {"cbRemQuotes", "lbMaxLen", "edMaxLen", "cbDontRemComments"})
        QVERIFY2(Panel<QWidget>(enabled)->isEnabled(), enabled);
}

void TagEditorTest::formatChangeIsStored() {
    F().Open(1);
    // The first format is selected: make it keep its comments and wrap at 80.
    Panel<QRadioButton>("rbNormal0")->click();
    Panel<QCheckBox>("cbDontRemComments")->click();
    F().Edit("edMaxLen")->setText(QStringLiteral("80"));
    // Only after OK are the panel's edits checked in the engine's formats.
    F().PressOk();
    const TagProp& css = F().Engine->Formats()[0];
    QCOMPARE(css.Pattern.Str(), std::string("*.css"));
    // Flags is compared for equality, so no other bit may remain set on *.css after these edits.
    QCOMPARE(css.Flags, tfKeepComments);
    // A format's Name field holds its maximum length as text, so 80 typed into edMaxLen is stored
    // as the string 80.
    QCOMPARE(css.Name.Str(), std::string("80"));
    // A second engine read from the settings file shows the values were written, not only held in
    // memory; ReadMaxLength turns the stored text back into 80.
    TTrimora restarted(OptionsFixture::TagSettingsFile());
    QCOMPARE(restarted.Formats()[0].Flags, tfKeepComments);
    QCOMPARE(ReadMaxLength(restarted.Formats()[0].Name.View()), 80);
}

void TagEditorTest::renameInPlace() {
    F().Open(1);
    F().Click({Html, "CODE"});
    // F2 opens the in-place editor on the current item.
    QTest::keyClick(F().Tree(), Qt::Key_F2);
    F().TypeIntoEditor(QStringLiteral("/em x"));
    // The tag's text is cut at the first space, its leading slash dropped and the rest
    // upper-cased: /em x becomes EM, shown beside the existing EM.
    QCOMPARE(F().Tree()->currentItem()->text(0), QStringLiteral("EM"));

    F().Click({Html, "META", "*author*"});
    QTest::keyClick(F().Tree(), Qt::Key_F2);
    // A sub tag's text keeps the typed pattern as it is, spaces and case included.
    F().TypeIntoEditor(QStringLiteral("*Creator x*"));
    QCOMPARE(F().Tree()->currentItem()->text(0), QStringLiteral("*Creator x*"));

    F().PressOk();
    // META is child 14 of the HTML format, index 1 among the formats.
    const TagProp& meta = F().Engine->Formats()[1].Children[14];
    QCOMPARE(meta.Name.Str(), std::string("META"));
    QCOMPARE(meta.Children[0].Pattern.Str(), std::string("*Creator x*"));
    // The sub tag's Name comes from its pattern cut at the first space and upper-cased, so
    // *Creator x* gives *CREATOR.
    QCOMPARE(meta.Children[0].Name.Str(), std::string("*CREATOR"));
}

void TagEditorTest::deleteAsksOnlyAboveTenChildren() {
    F().Open(1);
    F().Click({Html});
    // The queued No answers the next message box, and each message shown is recorded with its
    // caption, text and buttons.
    F().Dialogs.Answers.push_back(QMessageBox::No);
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    QCOMPARE(F().Dialogs.Messages.size(), size_t(1));
    const auto& question = F().Dialogs.Messages[0];
    QCOMPARE(question.Caption, QStringLiteral("Confirm Delete"));
    QCOMPARE(question.Text,
             QStringLiteral("This item contains a lot subitems. Are you absolutely sure you want to delete this item?"));
    QCOMPARE(question.Buttons, QMessageBox::Yes | QMessageBox::No);
    // Answering No keeps the format.
    QVERIFY(F().Item({Html}) != nullptr);

    F().Click({Html, "META"});
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    // META has 8 children, not above ten, so it goes without a question and the message count
    // stays at one.
    QCOMPARE(F().Dialogs.Messages.size(), size_t(1));
    QVERIFY(F().Item({Html, "META"}) == nullptr);

    F().Click({Html});
    F().Dialogs.Answers.push_back(QMessageBox::Yes);
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    QVERIFY(F().Item({Html}) == nullptr);
    // With the HTML format gone, the previous top-level item, *.css, becomes current.
    QCOMPARE(F().Tree()->currentItem()->text(0), QStringLiteral("*.css"));
}

void TagEditorTest::deleteKeepsTheOthersSettings() {
    F().Open(1);
    F().Click({Html, "META"});
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    // The previous sibling is selected now; nothing was written into the
    // records of the items after the deleted one.
    QCOMPARE(F().Tree()->currentItem()->text(0), QStringLiteral("LI"));
    F().PressOk();
    const TTagInfo& tags = F().Engine->Formats()[1].Children;
    // Without META, 23 tags remain and each tag after index 14 moves down one: P takes index 14
    // and SCRIPT index 16. Each keeps its own flags, sub-tag flags and replacement.
    QCOMPARE(tags.Size(), std::size_t(23));
    QCOMPARE(tags[14].Name.Str(), std::string("P"));
    QCOMPARE(tags[16].Name.Str(), std::string("SCRIPT"));
    QCOMPARE(tags[16].Flags, tfDoNotCompress);
    QCOMPARE(tags[16].Children[1].Flags, tfVBScript);
    QCOMPARE(tags[17].ReplaceWith.Str(), std::string("B"));
    QCOMPARE(tags[18].Flags, tfStyleSheet);
}

void TagEditorTest::selectionAfterDelete_data() {
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QStringList>("selected");
    // Deleting a first child selects the next item; deleting any other item selects its previous
    // sibling.
    QTest::newRow("first of several: the next") << QStringList{Html, "!DOCTYPE"} << QStringList{Html, "BODY"};
    QTest::newRow("another: the previous") << QStringList{Html, "SCRIPT", "*vb*"}
                                           << QStringList{Html, "SCRIPT", "*javascript*"};
    QTest::newRow("first format") << QStringList{"*.css"} << QStringList{Html};
    QTest::newRow("last format") << QStringList{"*.xml"} << QStringList{"*.vbs"};
}

void TagEditorTest::selectionAfterDelete() {
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, selected);
    F().Open(1);
    F().Click(deleted);
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    QVERIFY(F().Item(deleted) == nullptr);
    QCOMPARE(F().Tree()->currentItem(), F().Item(selected));
}

void TagEditorTest::dropRules() {
    F().Open(1);
    // MIME type of a dragged tag item; DragOnto returns whether the tree accepted the drop at the
    // given point.
    const QString format = QStringLiteral("application/x-trimora-tag-item");
    auto dropOn = [&](const QStringList& target) {
        QTreeWidgetItem* item = F().Item(target);
        // Scrolling first puts the target's visual rectangle inside the viewport before its center
        // is used as the drop point.
        F().Tree()->scrollToItem(item);
        return test::DragOnto(F().Tree(), format, {}, F().Tree()->visualItemRect(item).center());
    };
    F().Click({Html, "BR"});
    // A plain tag is refused on a style format, on STYLE and on a script sub tag, and each refused
    // drop leaves BR in place.
    QVERIFY(!dropOn({"*.css"}));
    QVERIFY(!dropOn({Html, "STYLE"}));
    QVERIFY(!dropOn({Html, "SCRIPT", "*vb*"}));
    QVERIFY(F().Item({Html, "BR"}) != nullptr);
    QVERIFY(dropOn({Html, "META"}));
    QVERIFY(F().Item({Html, "BR"}) == nullptr);
    // The accepted drop re-parents BR under META and keeps it current.
    QCOMPARE(F().Tree()->currentItem(), F().Item({Html, "META", "BR"}));

    // A format cannot be dragged at all.
    F().Click({"*.xml"});
    // With a format current, the drop onto BODY is refused, and CanDropOn refuses even another
    // format as target.
    QVERIFY(!dropOn({Html, "BODY"}));
    QVERIFY(!F().Editor()->CanDropOn(F().Item({Html})));
    // Onto itself or below itself: accepted, nothing moves.
    F().Click({Html, "META"});
    QVERIFY(dropOn({Html, "META", "*author*"}));
    // META still hangs under the HTML format, so dropping an item into its own subtree is accepted
    // and does nothing.
    QCOMPARE(F().Item({Html, "META"})->parent(), F().Item({Html}));
}

void TagEditorTest::dropMovesWithEverythingBelow() {
    F().Open(1);
    F().Click({Html, "SCRIPT"});
    // SCRIPT is dropped onto the center of the *.xml format row and takes its two sub tags with
    // it.
    QVERIFY(test::DragOnto(F().Tree(), "application/x-trimora-tag-item", {},
                           F().Tree()->visualItemRect(F().Item({"*.xml"})).center()));
    QTreeWidgetItem* moved = F().Item({"*.xml", "SCRIPT"});
    QVERIFY(moved != nullptr);
    QCOMPARE(Texts(moved), QStringList({"*javascript*", "*vb*"}));
    // The target format and the moved tag both end up expanded.
    QVERIFY(F().Item({"*.xml"})->isExpanded());
    QVERIFY(moved->isExpanded());
    // The panel still shows the moved item; its record went with it.
    QVERIFY(Panel<QRadioButton>("rbDoNotTouch")->isChecked());
    F().PressOk();
    const TagProp& xml = F().Engine->Formats()[4];
    // *.xml gets SCRIPT as its only tag at index 0, which keeps tfDoNotCompress and its *vb* sub
    // tag's tfVBScript.
    QCOMPARE(xml.Children.Size(), std::size_t(1));
    QCOMPARE(xml.Children[0].Flags, tfDoNotCompress);
    QCOMPARE(xml.Children[0].Children[1].Flags, tfVBScript);
}

void TagEditorTest::addTagOnASubTagAddsUnderItsFormat() {
    F().Open(1);
    F().Click({Html, "META", "*generator*"});
    // With a sub tag current, AddTag adds to the format above it: /section id gives SECTION,
    // appended at index 24 after the 24 existing tags, current and in normal mode.
    F().Editor()->AddTag(QStringLiteral("/section id"));
    QTreeWidgetItem* added = F().Tree()->currentItem();
    QCOMPARE(added->text(0), QStringLiteral("SECTION"));
    QCOMPARE(added->parent(), F().Item({Html}));
    QCOMPARE(added->parent()->indexOfChild(added), 24);
    QVERIFY(Panel<QRadioButton>("rbNormal")->isChecked());
}

void TagEditorTest::addSubTagKeepsTheSelection() {
    F().Open(1);
    F().Click({Html, "EM"});
    // An empty name opens in-place editing on the new sub tag while EM stays current; the typed
    // pattern becomes its text and EM expands.
    F().Editor()->AddSubTag(QString());
    QCOMPARE(F().Tree()->currentItem(), F().Item({Html, "EM"}));
    F().TypeIntoEditor(QStringLiteral("*lang*"));
    QCOMPARE(Texts(F().Item({Html, "EM"})), QStringList{"*lang*"});
    QVERIFY(F().Item({Html, "EM"})->isExpanded());
}

void TagEditorTest::addedItemsReachTheFile() {
    F().Open(1);
    // A format with its maximum length, a tag typed in place, and a sub tag
    // named in place under a tag that stays selected.
    F().Editor()->AddFileFormat(QStringLiteral("*.shtml"));
    // The new format is current here, so its maximum length of 200 is what reaches its Name in the
    // file.
    F().Edit("edMaxLen")->setText(QStringLiteral("200"));
    F().Click({"*.shtml"});
    // AddTag with an empty name makes the tag named by the next typing, and AddSubTag then adds
    // under that tag, which stays current.
    F().Editor()->AddTag(QString());
    F().TypeIntoEditor(QStringLiteral("div class"));
    F().Editor()->AddSubTag(QString());
    F().TypeIntoEditor(QStringLiteral("*banner*"));
    F().PressOk();

    TTrimora restarted(OptionsFixture::TagSettingsFile());
    // The reread file loads undamaged with six formats, the new one last at index 5.
    QCOMPARE(restarted.LoadReport().Damaged, false);
    QCOMPARE(restarted.Formats().Size(), std::size_t(6));
    const TagProp& shtml = restarted.Formats()[5];
    QCOMPARE(shtml.Pattern.Str(), std::string("*.shtml"));
    QCOMPARE(shtml.Name.Str(), std::string("200"));
    QCOMPARE(shtml.Children.Size(), std::size_t(1));
    QCOMPARE(shtml.Children[0].Name.Str(), std::string("DIV"));
    QCOMPARE(shtml.Children[0].Children[0].Pattern.Str(), std::string("*banner*"));
    // The pattern *banner* gives the Name *BANNER*, upper-cased.
    QCOMPARE(shtml.Children[0].Children[0].Name.Str(), std::string("*BANNER*"));
}

void TagEditorTest::contextMenuEnabling_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("enabled");
    // These three actions are enabled on every item; the others depend on the kind of item and on
    // whether it has children.
    const QStringList always = {"AddFile1", "Delete1", "LoadBuiltIn1"};
    QTest::newRow("html format") << QStringList{Html} << always + QStringList{"AddTag1", "ExpandAll1", "CollapseAll1"};
    QTest::newRow("style format") << QStringList{"*.css"} << always;
    QTest::newRow("tag with sub tags") << QStringList{Html, "META"}
                                       << always + QStringList{"AddTag1", "AddSubTag1", "ExpandAll1", "CollapseAll1"};
    // A plain tag allows adding tags and sub tags, but with no children it gets no expand or
    // collapse.
    QTest::newRow("plain tag") << QStringList{Html, "BR"} << always + QStringList{"AddTag1", "AddSubTag1"};
    // Adding is off on a style format, on STYLE and on a script sub tag.
    QTest::newRow("style tag") << QStringList{Html, "STYLE"} << always;
    QTest::newRow("script sub tag") << QStringList{Html, "SCRIPT", "*vb*"} << always;
}

void TagEditorTest::contextMenuEnabling() {
    QFETCH(QStringList, path);
    QFETCH(QStringList, enabled);
    F().Open(1);
    QTreeWidgetItem* item = F().Item(path);
    // The right click makes the item current before the menu is asked for.
    F().Click(item, Qt::RightButton);
    QCOMPARE(F().Tree()->currentItem(), item);
    // The request signal is emitted directly, and QTRY_VERIFY polls until the editor's menu is
    // visible.
    emit F().Tree()->customContextMenuRequested(F().Tree()->visualItemRect(item).center());
    QMenu* menu = F().Editor()->ContextMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList actual;
    // Separators are skipped and only enabled actions' object names are kept; both lists are
    // sorted, so the menu's order does not matter.
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled()) actual << action->objectName();
    menu->hide();
    actual.sort();
    enabled.sort();
    QCOMPARE(actual, enabled);
}

void TagEditorTest::shortcutsFollowTheLastOpening() {
    F().Open(1);
    F().Click({Html, "BR"});
    F().Tree()->setFocus();
    // Ctrl+Alt+A adds a sub tag under BR, and the Ctrl+A below adds a tag, appended as the HTML
    // format's child 24.
    QTest::keyClick(F().Tree(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    F().TypeIntoEditor(QStringLiteral("*x*"));
    QCOMPARE(Texts(F().Item({Html, "BR"})), QStringList{"*x*"});
    F().Tree()->setFocus();
    QTest::keyClick(F().Tree(), Qt::Key_A, Qt::ControlModifier);
    F().TypeIntoEditor(QStringLiteral("aside"));
    QCOMPARE(F().Item({Html})->childCount(), 25);
    QCOMPARE(F().Item({Html})->child(24)->text(0), QStringLiteral("ASIDE"));

    // The menu opened on a style format disables Add Tag for the keys too.
    F().Click({"*.css"});
    // The menu requested at a point on the first row and then hidden leaves its enabled states
    // behind. With BR current again, Ctrl+A adds nothing, while Ctrl+Shift+A adds a sixth format.
    emit F().Tree()->customContextMenuRequested(QPoint(2, 2));
    F().Editor()->ContextMenu()->hide();
    F().Click({Html, "BR"});
    F().Tree()->setFocus();
    QTest::keyClick(F().Tree(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(F().Item({Html})->childCount(), 25);
    QTest::keyClick(F().Tree(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    F().TypeIntoEditor(QStringLiteral("*.txt"));
    QCOMPARE(F().Tree()->topLevelItemCount(), 6);
    QCOMPARE(F().Tree()->topLevelItem(5)->text(0), QStringLiteral("*.txt"));
}

void TagEditorTest::cancelLeavesEverything() {
    // The file text is read before opening so it can be compared after Cancel.
    const std::string before = FileText(OptionsFixture::TagSettingsFile());
    F().Open(1);
    F().Click({Html, "EM"});
    Panel<QCheckBox>("cbReplaceTag")->click();
    F().Click({Html, "META"});
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    QTest::mouseClick(F().Button("btCancel"), Qt::LeftButton);
    // Cancel rejects the dialog and gives no edited rules.
    QCOMPARE(F().Dialog->result(), int(QDialog::Rejected));
    QVERIFY(!F().Dialog->TakeEditedRules().has_value());
    // The file is compared after the dialog is destroyed, so its destruction is checked to write
    // nothing either.
    F().Dialog.reset();
    QCOMPARE(FileText(OptionsFixture::TagSettingsFile()), before);
    QCOMPARE(F().Engine->Formats()[1].Children.Size(), std::size_t(24));
    // The engine keeps 24 tags, and EM at index 4 keeps tfReplaceTag.
    QCOMPARE(F().Engine->Formats()[1].Children[4].Flags, tfReplaceTag);
}

void TagEditorTest::buildDropsEditsNotApplied() {
    F().Open(1);
    F().Click({Html, "META"});
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    F().Button("Button3")->click();  // "Build", revealed or not, refills the tree
    QVERIFY(F().Item({Html, "META"}) != nullptr);
    // The rebuilt tree selects its first item again.
    QCOMPARE(F().Tree()->currentItem(), F().Tree()->topLevelItem(0));
}

void TagEditorTest::saveAppliesWithoutWriting() {
    const std::string before = FileText(OptionsFixture::TagSettingsFile());
    F().Open(1);
    F().Click({Html, "META"});
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    F().Button("Button2")->click();  // "Save"
    F().Click({Html, "BR"});
    QTest::keyClick(F().Tree(), Qt::Key_Delete);
    F().Button("Button3")->click();  // "Build": BR comes back, META does not
    QVERIFY(F().Item({Html, "META"}) == nullptr);
    QVERIFY(F().Item({Html, "BR"}) != nullptr);
    QTest::mouseClick(F().Button("btCancel"), Qt::LeftButton);
    // Even after Cancel the rules applied by Save come back, with META gone and 23 tags, while the
    // settings file text is unchanged.
    const auto rules = F().Dialog->TakeEditedRules();
    QVERIFY(rules.has_value());
    QCOMPARE((*rules)[1].Children.Size(), std::size_t(23));
    QCOMPARE(FileText(OptionsFixture::TagSettingsFile()), before);
}

void TagEditorTest::leavingDropsBitsThePanelDoesNotShow() {
    F().Open(1);
    F().Click({Html, "BR"});
    // The current item's flags are set directly, and both bits read back while BR stays current.
    F().Editor()->SetSelectedFlags(tfRemoveWhitespace | tfRemoveQuotes);
    QCOMPARE(F().Editor()->SelectedFlags(), tfRemoveWhitespace | tfRemoveQuotes);
    F().Click({Html, "BODY"});
    // Leaving BR writes back only what its panel shows, so tfRemoveQuotes is dropped and
    // tfRemoveWhitespace stays.
    QCOMPARE(TTagTreeEditor::Flags(F().Item({Html, "BR"})), tfRemoveWhitespace);
    // Reads of an item without a record give nothing.
    QTreeWidgetItem stray;
    // An item made outside the editor has no record, so its flags read 0 and its record is null.
    QCOMPARE(TTagTreeEditor::Flags(&stray), 0u);
    QVERIFY(TTagTreeEditor::Record(&stray) == nullptr);
}

void TagEditorTest::anEmptyTreeCanGetItsFirstFormat() {
    F().Engine->SetRules(TRuleTree{});  // as after a file of a newer version was refused
    F().Open(1);
    QCOMPARE(F().Tree()->topLevelItemCount(), 0);
    // With no format, AddTag adds nothing, and DeleteSelected leaves the tree empty.
    F().Editor()->AddTag(QStringLiteral("P"));
    F().Editor()->DeleteSelected();
    QCOMPARE(F().Tree()->topLevelItemCount(), 0);
    F().Tree()->setFocus();
    // Ctrl+Shift+A still adds a format in the empty tree; AddTag then adds p as P under it.
    QTest::keyClick(F().Tree(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    F().TypeIntoEditor(QStringLiteral("*.htm"));
    F().Editor()->AddTag(QStringLiteral("p"));
    F().PressOk();
    QCOMPARE(F().Engine->Formats().Size(), std::size_t(1));
    QCOMPARE(F().Engine->Formats()[0].Pattern.Str(), std::string("*.htm"));
    QCOMPARE(F().Engine->Formats()[0].Children[0].Name.Str(), std::string("P"));
}

void TagEditorTest::loadBuiltInRules_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("set");
    // The column holds the set as an int, and the test casts it back to BuiltInSet.
    QTest::newRow("modern") << "LoadModern1" << int(BuiltInSet::Modern);
    QTest::newRow("classic after an edit") << "LoadClassic1" << int(BuiltInSet::Classic);
}

// Chosen from the context menu, a built-in set replaces the tree; OK makes
// it the rules and writes them, byte for byte the set's own file. Every
// item shown on the way keeps its flags, those of the newer options too.
void TagEditorTest::loadBuiltInRules() {
    QFETCH(QString, action);
    QFETCH(int, set);
    F().Open(1);
    // BR is deleted first, so the loaded set replaces an edited tree.
    F().Click({Html, "BR"});
    F().Editor()->DeleteSelected();
    F().Click({Html});
    emit F().Tree()->customContextMenuRequested(F().Tree()->visualItemRect(F().Item({Html})).center());
    QMenu* menu = F().Editor()->ContextMenu();
    QTRY_VERIFY(menu->isVisible());
    // Actions are found by object name among the menu's children.
    QAction* load = menu->findChild<QAction*>(action);
    QVERIFY(load != nullptr);
    QVERIFY(load->isEnabled());
    load->trigger();
    menu->hide();
    // Each item is shown and left once, as a user looking through it would.
    for (QTreeWidgetItemIterator it(F().Tree()); *it != nullptr; ++it) F().Tree()->setCurrentItem(*it);
    F().PressOk();
    // Both the engine's settings bytes and the file's text must equal the set's own bytes.
    const auto expected = BuiltInRuleBytes(static_cast<BuiltInSet>(set));
    const std::vector<std::uint8_t> written = F().Engine->SettingsBytes();
    QVERIFY(written == std::vector<std::uint8_t>(expected.begin(), expected.end()));
    QCOMPARE(FileText(OptionsFixture::TagSettingsFile()), std::string(expected.begin(), expected.end()));
}

void TagEditorTest::loadedRulesWaitForOk() {
    const std::vector<std::uint8_t> before = F().Engine->SettingsBytes();
    F().Open(1);
    // Loading refills the tree at once with *.css first, yet Cancel leaves no edited rules, and
    // the engine bytes and file stay as they were.
    F().Editor()->LoadBuiltInRules(BuiltInSet::Modern);
    QCOMPARE(F().Tree()->topLevelItem(0)->text(0), QStringLiteral("*.css"));
    QTest::mouseClick(F().Button("btCancel"), Qt::LeftButton);
    QVERIFY(!F().Dialog->TakeEditedRules().has_value());
    QVERIFY(F().Engine->SettingsBytes() == before);
    QCOMPARE(FileText(OptionsFixture::TagSettingsFile()), std::string(before.begin(), before.end()));
}

void TagEditorTest::licenceAndStyleCommentFlags_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("keepLicense");
    QTest::addColumn<QString>("styleComments");
    QTest::addColumn<bool>("styleCommentsEnabled");
    // Format rows name the boxes suffixed 0 and tag rows the plain names; style comments are
    // enabled for the style sheet and STYLE, not for scripts.
    QTest::newRow("style-sheet format") << QStringList{"*.css"} << "cbKeepLicense0" << "cbStyleComments0" << true;
    QTest::newRow("script format") << QStringList{"*.js;*.mjs;*.cjs"} << "cbKeepLicense0" << "cbStyleComments0"
                                   << false;
    QTest::newRow("style tag") << QStringList{Html, "STYLE"} << "cbKeepLicense" << "cbStyleComments" << true;
    QTest::newRow("script tag") << QStringList{Html, "SCRIPT"} << "cbKeepLicense" << "cbStyleComments" << false;
}

// The panel shows the licence and style-comment flags where they act, and
// writes back what it shows: unticking one takes that bit away.
void TagEditorTest::licenceAndStyleCommentFlags() {
    QFETCH(QStringList, path);
    QFETCH(QString, keepLicense);
    QFETCH(QString, styleComments);
    QFETCH(bool, styleCommentsEnabled);
    // The modern set is installed before opening, since the script path *.js;*.mjs;*.cjs and the
    // flags checked come from it.
    F().Engine->SetRules(BuiltInRules(BuiltInSet::Modern));
    F().Open(1);
    F().Click(path);
    const std::uint32_t before = TTagTreeEditor::Flags(F().Item(path));
    auto* license = Panel<QCheckBox>(keepLicense.toLatin1().constData());
    auto* comments = Panel<QCheckBox>(styleComments.toLatin1().constData());
    QVERIFY(license->isVisible());
    QVERIFY(license->isEnabled());
    QCOMPARE(license->isChecked(), (before & tfKeepLicense) != 0);
    QCOMPARE(comments->isEnabled(), styleCommentsEnabled);
    QCOMPARE(comments->isChecked(), (before & tfStyleComments) != 0);
    // Every row starts with the licence kept, so the click below unticks it.
    QVERIFY(license->isChecked());
    QTest::mouseClick(license, Qt::LeftButton);
    F().Click({"*.vbs"});
    // Leaving for *.vbs writes the panel back, and only tfKeepLicense is cleared.
    QCOMPARE(TTagTreeEditor::Flags(F().Item(path)), before & ~tfKeepLicense);
    // Modes without licence comments leave the boxes disabled.
    QVERIFY(!Panel<QCheckBox>("cbKeepLicense0")->isEnabled());
}

void TagEditorTest::scriptMinifyFlags_data() {
    QTest::addColumn<QStringList>("path");
    QTest::newRow("script format") << QStringList{"*.js;*.mjs;*.cjs"};
    QTest::newRow("script tag") << QStringList{Html, "SCRIPT"};
}

// The script minifier's flags show in the Minify group, named by their
// captions, and a node keeps what they show when the panel writes it back.
void TagEditorTest::scriptMinifyFlags() {
    QFETCH(QStringList, path);
    // The modern set supplies the script format and the tfScriptMinify bit checked next.
    F().Engine->SetRules(BuiltInRules(BuiltInSet::Modern));
    F().Open(1);
    F().Click(path);
    const std::uint32_t before = TTagTreeEditor::Flags(F().Item(path));
    QVERIFY((before & tfScriptMinify) != 0);
    auto* minify = Panel<QCheckBox>("cbScriptMinify");
    auto* parameters = Panel<QCheckBox>("cbKeepParameterNames");
    for (QCheckBox* box : {minify, parameters}) {
        QVERIFY(box->isVisible());
        QVERIFY(box->isEnabled());
        // Each box's accessible name equals its visible caption.
        QCOMPARE(box->accessibleName(), box->text());
    }
    QVERIFY(minify->isChecked());
    QVERIFY(!parameters->isChecked());
    QTest::mouseClick(parameters, Qt::LeftButton);
    F().Click({"*.vbs"});
    // Ticking cbKeepParameterNames and leaving adds only that bit.
    QCOMPARE(TTagTreeEditor::Flags(F().Item(path)), before | tfKeepParameterNames);
    // Coming back reloads the panel from the stored flags, so unticking minify clears
    // tfScriptMinify and keeps the added bit.
    F().Click(path);
    QTest::mouseClick(Panel<QCheckBox>("cbScriptMinify"), Qt::LeftButton);
    F().Click({"*.vbs"});
    QCOMPARE(TTagTreeEditor::Flags(F().Item(path)), (before | tfKeepParameterNames) & ~tfScriptMinify);
}

// Builds the application object that widgets need and runs each test slot in turn; the moc include
// after it supplies the meta-object code of the class declared in this file.
QTEST_MAIN(TagEditorTest)
#include "tag_editor_test.moc"
