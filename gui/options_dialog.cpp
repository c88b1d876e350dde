/*
 * Builds the Options dialog with five tab pages, fills it from the stored settings and window
 * bounds while it is built, and writes the choices back to the shared settings only when OK is
 * pressed. The radio buttons of the Compress page decide which fields are enabled through their
 * click rules, which Open also calls so the enabled state matches the loaded choices. The thread
 * priority slider applies each new position at once rather than on OK. Edited tag rules are handed
 * out once through TakeEditedRules after OK or the hidden Save button, and the destructor stores
 * the dialog's bounds.
 */
#include "options_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include "commands.h"
#include "dialogs.h"
#include "help.h"
#include "settings_store.h"
#include "tag_tree_editor.h"
#include "thread_priority.h"
#include "toolbar_page.h"
#include "widget_text.h"

namespace trimora::gui {

namespace {

// The capital letters that, typed in order with Ctrl held, show the hidden Save and Build buttons;
// KeyPressed works out key codes from capital letters only.
constexpr char AccessWord[] = "QUORVEND";
constexpr char PriorityHint[] = "Sets the thread priority - the higher the priority the faster but less responsive";

// Slider positions 1 to 7 are the priority levels in order.
int PositionOfLevel(int level) {
    // Maps a level to its slider position by searching PriorityLevels: the entry at index 2 is
    // position 3. A level not in the table gives 4, the slider's starting value.
    for (std::size_t i = 0; i < app::PriorityLevels.size(); ++i)
        if (app::PriorityLevels[i].Level == level) return static_cast<int>(i) + 1;
    return 4;
}

void SetHelpContext(QWidget* widget, int helpContext) { widget->setWhatsThis(HelpContextText(helpContext)); }

// Sets the object name, gives radio, check and push buttons their text as accessible caption, and
// sets What's This text only for a nonzero help context.
template <typename Control>
Control* Named(Control* control, const char* name, int helpContext = 0) {
    control->setObjectName(QLatin1String(name));
    if constexpr (std::is_base_of_v<QAbstractButton, Control>) SetAccessibleCaption(control, control->text());
    if (helpContext != 0) SetHelpContext(control, helpContext);
    return control;
}

void SetEnabled(std::initializer_list<QWidget*> controls, bool enabled) {
    for (QWidget* control : controls) control->setEnabled(enabled);
}

}  // namespace

// KeyPos is static, so a half-typed word is kept between dialogs opened one after another; it
// counts from 1 to the word's length.
int TfmOptions::KeyPos = 1;

TfmOptions::TfmOptions(TOptionsContext& context, const TTagInfo& rules, QWidget* owner)
    : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("fmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlag(Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);
    // The minimum equals the starting size, and Open grows any stored size to at least this
    // minimum.
    resize(300, 350);
    setMinimumSize(300, 350);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Five pages do not fit a narrow dialog in one row: the row scrolls.
    PageControl1->setUsesScrollButtons(true);
    PageControl1->setAccessibleName(QStringLiteral("Option pages"));
    // The tag editor's edits come back to the caller only through TakeEditedRules.
    TagEditor_ = new TTagTreeEditor(CopyRuleTree(rules), context.Dialogs, this);
    TagEditor_->setObjectName(QStringLiteral("tsTags"));
    ToolbarPage_ = new TToolbarPage(context.Commands, this);
    ToolbarPage_->setObjectName(QStringLiteral("tsToolbar"));
    SetHelpContext(ToolbarPage_, 14000);
    PageControl1->addTab(BuildCompressPage(), QStringLiteral("Compress"));
    PageControl1->addTab(TagEditor_, QStringLiteral("Individual Tags"));
    PageControl1->addTab(BuildFileFormatsPage(), QStringLiteral("File Formats"));
    PageControl1->addTab(ToolbarPage_, QStringLiteral("Toolbar"));
    PageControl1->addTab(BuildOtherPage(), QStringLiteral("Other"));

    // As the default button, OK is what Enter in a field presses.
    btOK = Named(new QPushButton(QStringLiteral("&OK"), this), "btOK");
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &TfmOptions::btOKClick);
    // Esc closes the dialog as Cancel does.
    btCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btCancel");
    // autoDefault is off so a focused Cancel does not become the button Enter presses.
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    Button2 = Named(new QPushButton(QStringLiteral("Save"), this), "Button2");
    Button2->setAutoDefault(false);
    // Stays hidden until KeyPressed sees the whole word.
    Button2->hide();
    // Save applies the tag tree and marks the rules as applied, so they reach the caller even if
    // the dialog is then cancelled.
    connect(Button2, &QPushButton::clicked, this, [this] {
        TagEditor_->ApplyTree();
        rulesApplied_ = true;
    });
    Button3 = Named(new QPushButton(QStringLiteral("Build"), this), "Button3");
    Button3->setAutoDefault(false);
    Button3->hide();
    connect(Button3, &QPushButton::clicked, this, [this] { TagEditor_->ShowInTree(TagEditor_->TagView()); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    // Open runs last, once every page and control exists, since it fills controls on all pages.
    Open();
}

QWidget* TfmOptions::BuildCompressPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsCompress"));
    SetHelpContext(page, 11000);

    rbOutDirOriginal = Named(new QRadioButton(QStringLiteral("Place compressed file in the original folder"), page),
                             "rbOutDirOriginal", 11050);
    gbExistingFile = Named(new QGroupBox(QStringLiteral(" Original File "), page), "gbExistingFile");
    rbDelExist = Named(new QRadioButton(QStringLiteral("Delete"), gbExistingFile), "rbDelExist", 11010);
    cbRecycle = Named(new QCheckBox(QStringLiteral("Send to Recycle Bin"), gbExistingFile), "cbRecycle", 11020);
    rbRenExist = Named(new QRadioButton(QStringLiteral("Add Suffix"), gbExistingFile), "rbRenExist", 11030);
    edSuffix = Named(new QLineEdit(QStringLiteral(".bak"), gbExistingFile), "edSuffix", 11030);
    SetAccessibleCaption(edSuffix, QStringLiteral("Suffix"));
    rbMove = Named(new QRadioButton(QStringLiteral("Move"), gbExistingFile), "rbMove", 11040);
    edMove = Named(new QLineEdit(gbExistingFile), "edMove", 11040);
    SetAccessibleCaption(edMove, QStringLiteral("Move to folder"));
    btBrowse1 = Named(new QPushButton(QStringLiteral("..."), gbExistingFile), "btBrowse1");
    SetAccessibleCaption(btBrowse1, QStringLiteral("Choose the folder to move originals to"));
    btBrowse1->setAutoDefault(false);
    btBrowse1->setFixedWidth(28);
    rbOutDirOther = Named(new QRadioButton(QStringLiteral("Place compressed file in another folder"), page),
                          "rbOutDirOther", 11060);
    edOtherFldr = Named(new QLineEdit(page), "edOtherFldr", 11060);
    SetAccessibleCaption(edOtherFldr, QStringLiteral("Other folder"));
    btBrowse2 = Named(new QPushButton(QStringLiteral("..."), page), "btBrowse2");
    SetAccessibleCaption(btBrowse2, QStringLiteral("Choose the folder for compressed files"));
    btBrowse2->setAutoDefault(false);
    btBrowse2->setFixedWidth(28);
    cbPreserveDir = Named(new QCheckBox(QStringLiteral("Preserve directory structure"), page), "cbPreserveDir");
    cbVerifyPages = Named(new QCheckBox(QStringLiteral("Verify each file before it is written"), page),
                          "cbVerifyPages", 11070);
    cbVerifyPages->setToolTip(QStringLiteral(
        "A compressed page, style sheet or script that does not read as its original is not written"));

    // The choices a dialog starts with; opening puts the stored ones in their place.
    rbOutDirOriginal->setChecked(true);
    rbDelExist->setChecked(true);
    // These starting enabled states match Delete chosen and the original folder used.
    cbRecycle->setEnabled(false);
    edMove->setEnabled(false);
    edOtherFldr->setEnabled(false);

    auto* group = new QGridLayout(gbExistingFile);
    group->addWidget(rbDelExist, 0, 0);
    group->addWidget(cbRecycle, 0, 1, 1, 2);
    group->addWidget(rbRenExist, 1, 0);
    group->addWidget(edSuffix, 1, 1, 1, 2);
    group->addWidget(rbMove, 2, 0);
    group->addWidget(edMove, 2, 1);
    group->addWidget(btBrowse1, 2, 2);
    group->setColumnStretch(1, 1);
    auto* other = new QHBoxLayout;
    other->addSpacing(20);
    other->addWidget(edOtherFldr);
    other->addWidget(btBrowse2);
    auto* preserve = new QHBoxLayout;
    preserve->addSpacing(20);
    preserve->addWidget(cbPreserveDir);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(rbOutDirOriginal);
    layout->addWidget(gbExistingFile);
    layout->addSpacing(6);
    layout->addWidget(rbOutDirOther);
    layout->addLayout(other);
    layout->addLayout(preserve);
    layout->addSpacing(6);
    layout->addWidget(cbVerifyPages);
    layout->addStretch();

    // Each radio runs its rule only when it becomes checked; the one being unchecked emits
    // toggled(false) and is ignored, so each switch runs exactly one rule.
    auto onChoice = [this](QRadioButton* radio, void (TfmOptions::*rule)()) {
        connect(radio, &QRadioButton::toggled, this, [this, rule](bool chosen) {
            if (chosen) (this->*rule)();
        });
    };
    onChoice(rbOutDirOriginal, &TfmOptions::rbOutDirOriginalClick);
    onChoice(rbOutDirOther, &TfmOptions::rbOutDirOtherClick);
    onChoice(rbDelExist, &TfmOptions::rbDelExistClick);
    onChoice(rbRenExist, &TfmOptions::rbRenExistClick);
    onChoice(rbMove, &TfmOptions::rbMoveClick);
    // Both browse buttons share btBrowseClick, each with the field it fills.
    connect(btBrowse1, &QPushButton::clicked, this, [this] { btBrowseClick(edMove); });
    connect(btBrowse2, &QPushButton::clicked, this, [this] { btBrowseClick(edOtherFldr); });
    return page;
}

QWidget* TfmOptions::BuildFileFormatsPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsFileFormats"));
    SetHelpContext(page, 13000);
    // Its state is read from the association as it stands in Open, not from the settings.
    cbAssociateLst = Named(new QCheckBox(QStringLiteral("&Associate with *.lst"), page), "cbAssociateLst", 13040);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(cbAssociateLst);
    layout->addStretch();
    return page;
}

QWidget* TfmOptions::BuildOtherPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsOther"));
    SetHelpContext(page, 15000);
    lbThread = Named(new QLabel(QStringLiteral("Thread Priority:"), page), "lbThread");
    lbThread->setToolTip(QLatin1String(PriorityHint));
    TrackBar1 = Named(new QSlider(Qt::Horizontal, page), "TrackBar1", 15010);
    // Positions 1 to 7 index PriorityLevels as position minus 1, and a page step of 1 makes each
    // click move one level.
    TrackBar1->setRange(1, 7);
    TrackBar1->setSingleStep(1);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    // Starting value until Open moves it to the level in force.
    TrackBar1->setValue(4);
    TrackBar1->setToolTip(QLatin1String(PriorityHint));
    SetAccessibleCaption(TrackBar1, lbThread->text());
    lbThread->setBuddy(TrackBar1);
    lbThreadPriority = Named(new QLabel(QStringLiteral("Normal"), page), "lbThreadPriority");
    lbThreadPriority->setAlignment(Qt::AlignHCenter);
    cbRecurse = Named(new QCheckBox(QStringLiteral("Add folders recursively"), page), "cbRecurse", 15020);
    cbRecurse->setToolTip(QStringLiteral("Adds the contents of the folder and any sub folders"));
    cbAutoSaveLoad = Named(new QCheckBox(QStringLiteral("AutoSave/AutoLoad"), page), "cbAutoSaveLoad", 15030);
    // Connected after setValue(4), so building the page does not change the thread priority.
    connect(TrackBar1, &QSlider::valueChanged, this, &TfmOptions::TrackBar1Change);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lbThread);
    layout->addWidget(TrackBar1);
    layout->addWidget(lbThreadPriority);
    layout->addSpacing(12);
    layout->addWidget(cbRecurse);
    layout->addWidget(cbAutoSaveLoad);
    layout->addStretch();
    return page;
}

void TfmOptions::Open() {
    QSettings& store = context_.Store.Settings();
    store.beginGroup(QLatin1String(app::OptionsFormGroup));
    QRect bounds = geometry();
    // Left and Top are checked before LoadFormPos: only a stored position moves the dialog,
    // otherwise it keeps its default placement and takes just the stored size.
    const bool placed = store.contains(QStringLiteral("Left")) && store.contains(QStringLiteral("Top"));
    app::LoadFormPos(store, bounds);
    store.endGroup();
    // A stored size smaller than 300 by 350 is grown to it; for example 250 by 400 becomes 300 by
    // 400.
    bounds.setSize(bounds.size().expandedTo(minimumSize()));
    if (placed)
        setGeometry(bounds);
    else
        resize(bounds.size());

    // Called with false and false, the result is taken as whether the association is in place; OK
    // passes true as the second argument.
    cbAssociateLst->setChecked(app::AssociateLst(false, false, context_.Association));

    const app::TrimoraSettings& settings = context_.Settings;
    cbRecurse->setChecked(settings.Recurse);
    edOtherFldr->setText(settings.OtherFolder);
    edSuffix->setText(settings.Suffix);
    edMove->setText(settings.MoveFolder);
    cbAutoSaveLoad->setChecked(settings.AutoSaveLoad);
    cbVerifyPages->setChecked(settings.VerifyPages);

    const std::uint32_t options = settings.CompressOptions;
    cbPreserveDir->setChecked((options & coPreserveDirs) != 0);
    // setChecked on an unchecked radio fires its rule through toggled; the flags are applied in
    // turn, so if more than one is set the last of Delete, Suffix and Move stays checked.
    if ((options & coDelete) != 0) rbDelExist->setChecked(true);
    cbRecycle->setChecked((options & coRecycle) != 0);
    if ((options & coSuffix) != 0) rbRenExist->setChecked(true);
    if ((options & coMove) != 0) rbMove->setChecked(true);
    // The enabled controls always match the stored choices, whether or not
    // they differ from the ones a dialog starts with.
    if ((options & coOtherFolder) != 0) {
        rbOutDirOther->setChecked(true);
        rbOutDirOtherClick();
    } else {
        rbOutDirOriginal->setChecked(true);
        rbOutDirOriginalClick();
    }

    const int position = PositionOfLevel(app::CurrentThreadPriority());
    // A differing position goes through TrackBar1Change, which applies the level again and sets
    // the label.
    if (position != TrackBar1->value()) TrackBar1->setValue(position);

    ToolbarPage_->Fill(ToolbarButtons(context_.Toolbar));
    TagEditor_->ShowInTree(TagEditor_->TagView());
}

// Stores the bounds whether the dialog was accepted or cancelled.
TfmOptions::~TfmOptions() {
    QSettings& store = context_.Store.Settings();
    store.beginGroup(QLatin1String(app::OptionsFormGroup));
    app::SaveFormPos(store, geometry());
    store.endGroup();
    // A store that cannot be written keeps the old bounds; not worth a message.
    context_.Store.Sync();
    TagEditor_->ClearTree();
}

// Hands the applied rules out once: the flag is cleared and Formats moved from, so a second call
// returns nothing.
std::optional<TTagInfo> TfmOptions::TakeEditedRules() {
    if (!rulesApplied_) return std::nullopt;
    rulesApplied_ = false;
    return std::move(TagEditor_->Formats);
}

// Re-enables the group, then replays the rule of whichever original-file choice is checked,
// because rbOutDirOtherClick disabled all of its fields.
void TfmOptions::rbOutDirOriginalClick() {
    SetEnabled({btBrowse2, edOtherFldr, cbPreserveDir}, false);
    SetEnabled({gbExistingFile, rbDelExist, rbRenExist, rbMove}, true);
    if (rbDelExist->isChecked()) rbDelExistClick();
    if (rbRenExist->isChecked()) rbRenExistClick();
    if (rbMove->isChecked()) rbMoveClick();
}

void TfmOptions::rbOutDirOtherClick() {
    // Disables the whole Original File group with its fields, and enables only the other-folder
    // controls.
    SetEnabled({gbExistingFile, rbDelExist, cbRecycle, rbRenExist, edSuffix, rbMove, edMove, btBrowse1}, false);
    SetEnabled({edOtherFldr, btBrowse2, cbPreserveDir}, true);
}

// Each original-file rule enables just the fields its choice uses: Recycle for Delete, the suffix
// for Add Suffix, and the folder with its browse button for Move.
void TfmOptions::rbDelExistClick() {
    SetEnabled({edSuffix, edMove, btBrowse1}, false);
    cbRecycle->setEnabled(true);
}

void TfmOptions::rbRenExistClick() {
    SetEnabled({edMove, btBrowse1, cbRecycle}, false);
    edSuffix->setEnabled(true);
}

void TfmOptions::rbMoveClick() {
    SetEnabled({edSuffix, cbRecycle}, false);
    SetEnabled({edMove, btBrowse1}, true);
}

void TfmOptions::btBrowseClick(QLineEdit* edit) {
    // Starts at the field's folder when it holds an absolute path, else at the home folder; a
    // cancelled chooser leaves the field as it was.
    const QString start = QDir::isAbsolutePath(edit->text()) ? edit->text() : QDir::homePath();
    const QString folder = context_.Dialogs.ChooseFolder(this, QStringLiteral("Select Directory"), start);
    // The chosen folder is written with the platform's separators.
    if (!folder.isEmpty()) edit->setText(QDir::toNativeSeparators(folder));
}

void TfmOptions::TrackBar1Change(int position) {
    // position - 1 indexes the table: position 5 uses PriorityLevels[4].
    const app::PriorityLevel& wanted = app::PriorityLevels[static_cast<std::size_t>(position - 1)];
    app::ApplyThreadPriority(wanted.Level);
    // A raise the system refuses leaves the priority where it was; the
    // slider shows what is in force.
    const int inForce = PositionOfLevel(app::CurrentThreadPriority());
    if (inForce != position) {
        // The blocker keeps the corrective setValue from calling this function again.
        const QSignalBlocker blocker(TrackBar1);
        TrackBar1->setValue(inForce);
    }
    // The label names the level in force, which may differ from the one asked for.
    lbThreadPriority->setText(QLatin1String(app::PriorityLevels[static_cast<std::size_t>(inForce - 1)].Name));
}

void TfmOptions::btOKClick() {
    // OK applies the tag tree too, so TakeEditedRules returns rules after every accepted dialog.
    TagEditor_->ApplyTree();
    rulesApplied_ = true;

    // Builds the flags from scratch: Other folder with Preserve and Move checked and Recycle
    // unchecked gives coOtherFolder | coPreserveDirs | coMove, with the Delete and Suffix bits
    // clear.
    std::uint32_t options = 0;
    if (rbOutDirOther->isChecked()) options |= coOtherFolder;
    if (cbPreserveDir->isChecked()) options |= coPreserveDirs;
    if (rbDelExist->isChecked()) options |= coDelete;
    if (cbRecycle->isChecked()) options |= coRecycle;
    if (rbRenExist->isChecked()) options |= coSuffix;
    if (rbMove->isChecked()) options |= coMove;
    app::TrimoraSettings& settings = context_.Settings;
    settings.CompressOptions = options;
    settings.OtherFolder = edOtherFldr->text();
    settings.Suffix = edSuffix->text();
    settings.MoveFolder = edMove->text();
    settings.Recurse = cbRecurse->isChecked();
    settings.AutoSaveLoad = cbAutoSaveLoad->isChecked();
    settings.VerifyPages = cbVerifyPages->isChecked();

    // The desktop's databases are refreshed when the association changes.
    app::AssociateLst(cbAssociateLst->isChecked(), true, context_.Association);

    // The toolbar is rebuilt from the page's button list before the dialog closes.
    FillToolbar(context_.Toolbar, ToolbarPage_->Buttons(), context_.Commands);
    accept();
}

void TfmOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every key typed in the dialog reaches its window first, once.
    if (!watchingKeys_ && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
        watchingKeys_ = true;
    }
}

bool TfmOptions::eventFilter(QObject* watched, QEvent* event) {
    // The filter only watches; returning the base result lets the key go on to the focused
    // control.
    if (watched == windowHandle() && event->type() == QEvent::KeyPress) KeyPressed(*static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void TfmOptions::KeyPressed(const QKeyEvent& key) {
    // Ctrl's own key-down (its repeats too) counts as a key with Ctrl and
    // matches no letter, so the word has to be typed within one press.
    const bool control = key.key() == Qt::Key_Control || key.modifiers().testFlag(Qt::ControlModifier);
    if (!control) return;
    // Turns the expected capital letter into its key code: a letter C at KeyPos would expect
    // Qt::Key_A + 2, which is Qt::Key_C.
    const int expected = Qt::Key_A + (AccessWord[KeyPos - 1] - 'A');
    // Any other key with Ctrl, Ctrl itself included, starts the word over.
    if (key.key() != expected) {
        KeyPos = 1;
        return;
    }
    // sizeof counts the closing null, so the last letter sits at KeyPos equal to sizeof minus 1;
    // until then the next letter is awaited.
    if (KeyPos < static_cast<int>(sizeof AccessWord) - 1) {
        ++KeyPos;
        return;
    }
    // The whole word was typed: both hidden buttons are shown and the count starts again.
    Button2->show();
    Button3->show();
    KeyPos = 1;
}

}  // namespace trimora::gui
