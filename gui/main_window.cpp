// The main window: how it is built, what it reads and writes, and how it
// follows the list. The commands themselves are in main_window_commands.cpp.

#include "main_window.h"

#include "compress_defaults.h"

#include <algorithm>
#include <cstdio>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app_paths.h"
#include "batch_callbacks.h"
#include "command_line.h"
#include "data_folder.h"
#include "default_rules.h"
#include "dialogs.h"
#include "file_list.h"
#include "file_list_model.h"
#include "file_list_view.h"
#include "gui_resources.h"
#include "help.h"
#include "icon_loader.h"
#include "list_file_kind.h"
#include "report.h"
#include "restore_defaults.h"
#include "status_panel.h"
#include "themes.h"
#include "thread_priority.h"
#include "tip_window.h"
#include "trimora.h"
#include "widget_text.h"

namespace trimora::gui {

namespace {

// Decodes the bytes as UTF-8, for the fixed texts of the batch layer; paths instead go through
// PathText, which uses the file-name encoding.
QString FromBytes8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Texts of the batch layer end their lines with CR LF, as they are stored;
// a message box wants LF.
QString MessageText(std::string_view text) {
    QString message = FromBytes8(text);
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return message;
}

// Paths cross between Qt strings and the byte strings the engine and the list keep by way of the
// local file-name encoding, so a name goes out and comes back as the same QString.
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Empty when there is no primary screen; RunFirstStart then gets no size to go by.
std::optional<QSize> PrimaryScreenSize() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
    return std::nullopt;
}

}  // namespace

// How the batch layer reaches this window.
class TfmMain::TWindowCallbacks : public TBatchCallbacks {
public:
    // Built before the list, which receives a pointer to it, and before the model exists, so every
    // call that reaches the model first checks model_.
    explicit TWindowCallbacks(TfmMain& window) : w_(window) {}

    // Events are let through at most every 20 ms: a list of 100,000 lines
    // would otherwise repaint 100,000 times, and Esc is still seen at once.
    void ProcessEvents() override {
        // The clock starts out invalid, so the first call lets events through at once. Calls at 0,
        // 5, 12 and 21 ms let events through at 0 and 21 only.
        if (eventsClock_.isValid() && eventsClock_.elapsed() < 20) return;
        QCoreApplication::processEvents();
        eventsClock_.restart();
    }

    // model_ is null while the list exists without a view: between the list's construction and
    // BuildListView, and after the destructor has deleted the model. Row changes reported then are
    // dropped.
    void RowsAboutToBeInserted(std::size_t first, std::size_t last) override {
        if (w_.model_ != nullptr) w_.model_->RowsAboutToBeInserted(first, last);
    }
    void RowsInserted() override {
        if (w_.model_ != nullptr) w_.model_->RowsInserted();
    }
    void RowsAboutToBeRemoved(std::size_t first, std::size_t last) override {
        if (w_.model_ != nullptr) w_.model_->RowsAboutToBeRemoved(first, last);
    }
    void RowsRemoved() override {
        if (w_.model_ != nullptr) w_.model_->RowsRemoved();
    }
    void LayoutAboutToChange() override {
        if (w_.model_ == nullptr) return;
        // A reordering that did not come from a header click no longer matches the column the
        // indicator would mark, so the indicator is hidden; a header sort keeps it.
        if (!w_.sortingByHeader_) w_.lvFiles->horizontalHeader()->setSortIndicatorShown(false);
        w_.model_->LayoutAboutToChange();
    }
    void LayoutChanged(const std::vector<std::size_t>& newRowOfOld) override {
        if (w_.model_ != nullptr) w_.model_->LayoutChanged(newRowOfOld);
    }
    void RedrawRows(std::size_t first, std::size_t last) override {
        if (w_.model_ == nullptr) return;
        w_.model_->RedrawRows(first, last);
        // While a compression run is going on, the view follows the last row redrawn; KeepInSight
        // moves it a page at a time rather than on every row.
        if (w_.run_ && w_.run_->Compressing) w_.KeepInSight(last);
    }
    void RedrawAll() override {
        if (w_.model_ != nullptr) w_.model_->RedrawAll();
    }
    // With updates off, the view is not painted while frozen, so a long series of row changes
    // paints once when it is unfrozen.
    void FreezeRows(bool frozen) override { w_.lvFiles->setUpdatesEnabled(!frozen); }
    void ClearSelection() override { w_.lvFiles->clearSelection(); }

    // Panel 0 is the file-count label; any other panel number goes to the wide panel. The text may
    // hold file names, so it is decoded as path bytes.
    void StatusText(int panel, std::string_view text) override {
        if (panel == 0)
            w_.sbPanel0->setText(PathText(std::string(text)));
        else
            w_.sbPanel1->SetText(PathText(std::string(text)));
    }
    void CaptionChanged(std::string_view caption) override { w_.setWindowTitle(PathText(std::string(caption))); }
    // Both the toolbar that carries the menu bar and the main toolbar are frozen together.
    void FreezeMenus(bool frozen) override {
        w_.MainMenu->setUpdatesEnabled(!frozen);
        w_.tbMain->setUpdatesEnabled(!frozen);
    }

    // QProgressBar counts in int, so a maximum over 0x3FFFFFFF is divided down. For 5,000,000,000:
    // scale = 5,000,000,000 / 1,073,741,823 + 1 = 4 + 1 = 5, which gives a range of 0 to
    // 1,000,000,000. A maximum up to 0x3FFFFFFF keeps a scale of 1.
    void ProgressStart(std::int64_t maximum) override {
        scale_ = maximum > 0x3FFFFFFF ? maximum / 0x3FFFFFFF + 1 : 1;
        w_.pbProgress->setRange(0, static_cast<int>(maximum / scale_));
        w_.pbProgress->setValue(0);
        w_.pbProgress->show();
        w_.pbProgress->raise();
    }
    // Positions use the same scale and are clamped to the bar's maximum. With scale 5, position
    // 2,500,000,000 shows as 500,000,000, and a position past the end stops at the maximum.
    void ProgressPosition(std::int64_t position) override {
        w_.pbProgress->setValue(static_cast<int>(std::min(position / scale_, std::int64_t{w_.pbProgress->maximum()})));
    }
    void ProgressEnd() override { w_.pbProgress->hide(); }

    void PauseIconLoader() override { w_.model_->IconLoader().Pause(); }
    void ResumeIconLoader() override { w_.model_->IconLoader().Resume(); }

    // A drop on the list view only gets a notice, and the answer is always no. A drop elsewhere
    // asks Yes/No, and only Yes adds the files. In batch mode Ask picks No, so nothing unsupported
    // is added.
    bool AskAddUnsupported(std::string_view message, TDropTarget target) override {
        const QString text = PathText(std::string(message));
        const QString caption = FromBytes8(ConfirmCaption);
        if (target == TDropTarget::ListView) {
            w_.Ask(QMessageBox::Warning, caption, text, QMessageBox::Ok);
            return false;
        }
        return w_.Ask(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

    void Warning(std::string_view message) override {
        w_.Ask(QMessageBox::Warning, QLatin1String(ApplicationTitle), PathText(std::string(message)), QMessageBox::Ok);
    }

    // The detail is stored for failed entries only and cleared for any other status, so a later
    // success on the same entry Id removes an earlier failure text.
    void EntryFinished(std::size_t /*index*/, const TFileEntry& entry, std::string_view detail) override {
        w_.model_->SetFailureDetail(entry.Id, IsFailureStatus(entry.Status) ? PathText(std::string(detail)) : QString());
    }

private:
    TfmMain& w_;
    QElapsedTimer eventsClock_;
    std::int64_t scale_ = 1;
};

// The questions reading a damaged or newer tag-settings file raises.
class TfmMain::TWindowPrompts : public SettingsPrompts {
public:
    explicit TWindowPrompts(TfmMain& window) : w_(window) {}
    // Only an OK box is shown, and true is returned whatever the user does.
    bool ShowCorruptFile(std::string_view caption, std::string_view text) override {
        w_.Ask(QMessageBox::Question, MessageText(caption), MessageText(text), QMessageBox::Ok);
        return true;
    }
    // True only for Yes; in batch mode Ask answers No, so the newer file is not taken on.
    bool AskNewerVersion(std::string_view caption, std::string_view text) override {
        return w_.Ask(QMessageBox::Question, MessageText(caption), MessageText(text),
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void OpenWebPage(std::string_view address) override { w_.desktop_.OpenUrl(QUrl(FromBytes8(address))); }

private:
    TfmMain& w_;
};

// Nests as a counter. While busy_ is above zero, CurrentState reports a run, drags and drops are
// refused, and the status totals are left alone. Enabling is updated at once, so commands are
// disabled before the work starts.
TfmMain::TBusy::TBusy(TfmMain& window) : w_(window) {
    ++w_.busy_;
    w_.alGeneralUpdate();
}

// The idle update is scheduled on every exit. When a close came in during the work, the outermost
// exit hands it to CloseWhenIdle.
TfmMain::TBusy::~TBusy() {
    --w_.busy_;
    // At once: a key pressed right after a load finds its command enabled.
    if (w_.busy_ == 0) w_.alGeneralUpdate();
    w_.ScheduleIdle();
    if (w_.busy_ == 0 && w_.closeRequested_) w_.CloseWhenIdle();
}

// The .lst association is made for setup_.ProgramPath when one is given, and otherwise for the
// running program.
TfmMain::TfmMain(TDialogs& dialogs, TDesktop& desktop, TMainWindowSetup setup, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      desktop_(desktop),
      setup_(std::move(setup)),
      association_(app::LstAssociation::ForProgram(
          setup_.ProgramPath.isEmpty() ? QCoreApplication::applicationFilePath() : setup_.ProgramPath)) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(FromBytes8(UntitledCaption));
    setWindowIcon(ApplicationIcon());
    resize(445, 328);
    // The command line is read this early only to learn batchMode_. Ask then writes to stderr
    // instead of showing a box for the questions that reading the settings and the rule tree can
    // raise here.
    if (setup_.StartUp) {
        std::vector<std::string> parameters;
        for (const QString& parameter : setup_.Parameters) parameters.push_back(PathBytes(parameter));
        batchMode_ = ReadCommandLine(parameters).BatchMode;
    }

    // The order matters. The prompts exist before the engine that is handed them. The commands
    // exist before LoadSettings reads their names. The settings come before the engine, which
    // reads fallback patterns from the store. The engine comes before the list, and the list
    // before the model that reads it. The menus come before RestoreWindowState, whose ApplyTheme
    // uses themeGroup_ and PopupMenu1.
    prompts_ = std::make_unique<TWindowPrompts>(*this);
    callbacks_ = std::make_unique<TWindowCallbacks>(*this);
    BuildCommands();
    ReadSettings();
    CreateEngine();
    list_ = std::make_unique<TFileList>(*engine_, options_, callbacks_.get());
    {
        // The recent lists are stored as QStrings and handed to the list as path bytes.
        std::vector<std::string> recent;
        for (const QString& path : settings_.RecentLists) recent.push_back(PathBytes(path));
        list_->RecentLists.Restore(recent);
    }
    BuildListView();
    BuildStatusBar();
    BuildMenus();
    RestoreWindowState();

    // Single-shot with interval 0: every ScheduleIdle before the event loop comes round restarts
    // the same timer. A burst of selection and model signals therefore gives one update of the
    // enabling, the totals and the recent-lists menu.
    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    idleTimer_->setInterval(0);
    connect(idleTimer_, &QTimer::timeout, this, [this] {
        alGeneralUpdate();
        UpdateStatusTotals();
        RebuildRecentLists();
    });
    syncProgress_ = new QTimer(this);
    syncProgress_->setInterval(200);

    setAcceptDrops(true);
    // A filter on the whole application sees key presses in every widget, including toolbars
    // floated into windows of their own, so Esc reaches RequestAbort wherever the focus is.
    qApp->installEventFilter(this);
    // At log-out the session manager starts the program again at the next
    // log-in, as it was: without its parameters.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [](QSessionManager& manager) {
        // The restart command is the program path alone, so no list or /c from this start is
        // passed on to the next log-in.
        manager.setRestartHint(QSessionManager::RestartIfRunning);
        manager.setRestartCommand({QCoreApplication::applicationFilePath()});
    });
    alGeneralUpdate();
}

TfmMain::~TfmMain() {
    // The application-wide filter is taken off first: qApp can outlive the window and would
    // otherwise keep sending events to it.
    if (qApp != nullptr) qApp->removeEventFilter(this);
    // Workers end before anything they report to goes.
    if (run_) {
        run_->Stop();
        run_.reset();
    }
    if (HelpMode_) QApplication::restoreOverrideCursor();
    // SaveState writes only once: after closeEvent has saved, this call does nothing.
    SaveState();
    // The view and its model go before the list they read.
    lvFiles->setModel(nullptr);
    delete model_;
    model_ = nullptr;
}

QTableView* TfmMain::FileView() const { return lvFiles; }

// Each command of the table triggers Execute with its own id. Adding the actions to the window
// makes their shortcuts live even when no menu or toolbar shows them.
void TfmMain::BuildCommands() {
    alGeneral = new TCommands(this);
    alGeneral->setObjectName(QStringLiteral("alGeneral"));
    for (const CommandSpec& spec : CommandTable()) {
        const CommandId id = spec.Id;
        connect(alGeneral->Action(id), &QAction::triggered, this, [this, id] { Execute(id); });
    }
    // The keys work wherever the focus is in the window.
    addActions(QList<QAction*>(alGeneral->Actions().begin(), alGeneral->Actions().end()));
}

// Problems found here are collected in settingsWarnings_, not shown, because the window is not
// visible yet. FirstShown shows them once it is.
void TfmMain::ReadSettings() {
    if (const auto report = app::RunFirstStart(store_, PrimaryScreenSize(), association_))
        settingsWarnings_ << report->Problems;
    if (!store_.Problem().isEmpty()) settingsWarnings_ << store_.Problem();
    app::LoadSettings(store_, settings_, alGeneral->Names(), &settingsWarnings_);
    app::ApplyThreadPriority(settings_.Priority);
    SyncOptionsFromSettings();
}

// With no user rules path, the engine runs on the built-in Modern rules, no file is read, and the
// reason becomes a warning. Otherwise the file is read at once by the TTrimora constructor. Of its
// load outcomes, only CannotOpen is added to the warnings here.
void TfmMain::CreateEngine() {
    std::string error;
    const std::string path = UserRulesFile(&error);
    const FallbackPatterns fallback = app::ReadFallbackPatterns(store_.Settings(), &settingsWarnings_);
    if (path.empty()) {
        engine_ = std::make_unique<TTrimora>(BuiltInRules(BuiltInSet::Modern));
        settingsWarnings_ << PathText(error) + QStringLiteral("; the built-in rules are used.");
        return;
    }
    engine_ = std::make_unique<TTrimora>(path, prompts_.get(), fallback);
    if (engine_->LoadReport().Result == SettingsLoadReport::Outcome::CannotOpen)
        settingsWarnings_ << PathText(engine_->LoadReport().Error);
}

void TfmMain::SyncOptionsFromSettings() { options_ = app::BatchOptionsOf(settings_); }

// Runs normalise MoveFolder and OtherFolder; that is what is stored.
void TfmMain::SyncSettingsFromOptions() { app::StoreBatchOptions(options_, settings_); }

void TfmMain::BuildListView() {
    lvFiles = new TFileListView(this);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    SetAccessibleCaption(lvFiles, QStringLiteral("Files"));
    model_ = new TFileListModel(*list_, this);
    lvFiles->setModel(model_);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setShowGrid(false);
    lvFiles->setWordWrap(false);
    lvFiles->setCornerButtonEnabled(false);
    lvFiles->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lvFiles->setIconSize(QSize(16, 16));
    lvFiles->setWhatsThis(HelpContextText(ListViewHelpContext));
    QHeaderView* rows = lvFiles->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are 18 px high or the font height plus 4, whichever is more; a 16 px font gives 20 px
    // rows.
    rows->setDefaultSectionSize(std::max(18, lvFiles->fontMetrics().height() + 4));
    QHeaderView* header = lvFiles->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The selection stays visible when the list loses the focus.
    QPalette palette = lvFiles->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    lvFiles->setPalette(palette);
    setCentralWidget(lvFiles);

    connect(header, &QHeaderView::sectionClicked, this, &TfmMain::lvFilesColumnClick);
    connect(lvFiles, &QAbstractItemView::doubleClicked, this, &TfmMain::lvFilesDblClick);
    // Queued, so the drag-and-drop call returns before the list is scanned; dropEvent does the
    // same through a zero timer.
    connect(lvFiles, &TFileListView::FilesDropped, this,
            [this](const QStringList& paths) { FilesDropped(paths, true); }, Qt::QueuedConnection);
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    // The enabling is refreshed first, since an idle update may still be pending and the popup
    // would otherwise show stale commands.
    connect(lvFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        alGeneralUpdate();
        PopupMenu1->popup(lvFiles->viewport()->mapToGlobal(position));
    });
    connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfmMain::ScheduleIdle);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, signal, this, &TfmMain::ScheduleIdle);
    connect(model_, &QAbstractItemModel::dataChanged, this, &TfmMain::ScheduleIdle);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &TfmMain::ScheduleIdle);
    // The viewport filter lets help mode take clicks on the list (see eventFilter).
    lvFiles->viewport()->installEventFilter(this);
}

void TfmMain::BuildStatusBar() {
    QStatusBar* sbHint = statusBar();
    sbHint->setObjectName(QStringLiteral("sbHint"));
    // Panel 0 is fixed at 100 px. The progress bar is not added to the status bar's layout;
    // eventFilter places it by hand over the wide panel whenever the bar is resized or shown.
    sbPanel0 = new QLabel(FromBytes8(FileCountText(0)), sbHint);
    sbPanel0->setObjectName(QStringLiteral("sbPanel0"));
    sbPanel0->setFixedWidth(100);
    sbPanel1 = new TStatusPanel(sbHint);
    sbPanel1->setObjectName(QStringLiteral("sbPanel1"));
    sbHint->addWidget(sbPanel0);
    sbHint->addWidget(sbPanel1, 1);
    pbProgress = new QProgressBar(sbHint);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setAccessibleName(QStringLiteral("Progress"));
    pbProgress->setTextVisible(false);
    pbProgress->hide();
    sbHint->installEventFilter(this);
}

void TfmMain::BuildMenus() {
    using enum CommandId;
    MainMenu = new QToolBar(QStringLiteral("Main Menu"), this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->setAccessibleName(QStringLiteral("Main Menu"));
    // A menu bar reads across: it docks at the top or the bottom only.
    MainMenu->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    // The menu bar sits inside a toolbar so that it can be moved, docked and floated like one. It
    // is kept non-native so that it stays in that toolbar.
    menuBar_ = new QMenuBar(MainMenu);
    menuBar_->setObjectName(QStringLiteral("mbMain"));
    menuBar_->setNativeMenuBar(false);
    menuBar_->setAccessibleName(QStringLiteral("Main Menu"));
    MainMenu->addWidget(menuBar_);
    addToolBar(Qt::TopToolBarArea, MainMenu);
    // The break puts the main toolbar on a row of its own below the menu.
    addToolBarBreak(Qt::TopToolBarArea);
    tbMain = new QToolBar(QStringLiteral("Main Toolbar"), this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setAccessibleName(QStringLiteral("Main Toolbar"));
    tbMain->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, tbMain);
    for (QToolBar* bar : {MainMenu, tbMain}) {
        bar->setMovable(true);
        bar->setFloatable(true);
    }

    auto add = [this](QMenu* menu, std::initializer_list<CommandId> ids) {
        for (CommandId id : ids) menu->addAction(alGeneral->MenuEntry(id));
    };
    mnFile = menuBar_->addMenu(QStringLiteral("&File"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    add(mnFile, {CompressCmd});
    mnFile->addSeparator()->setVisible(false);
    add(mnFile, {RestoreAllCmd, RestoreCmd, RemBakCmd});
    mnFile->addSeparator();
    add(mnFile, {AddDirCmd});
    // The recent lists are inserted between these two separators, always before recentEnd_.
    recentStart_ = mnFile->addSeparator();
    recentEnd_ = mnFile->addSeparator();
    add(mnFile, {ExitCmd});
    // The recent entries are checked again each time the File menu opens.
    connect(mnFile, &QMenu::aboutToShow, this, &TfmMain::RebuildRecentLists);

    mnTools = menuBar_->addMenu(QStringLiteral("&Tools"));
    mnTools->setObjectName(QStringLiteral("mnTools"));
    add(mnTools, {DeleteCmd, CropCmd, SyncDirsCmd});
    mnTools->addSeparator();
    add(mnTools, {ClearCmd, LoadListCmd, SaveListCmd, SaveAsListCmd, RefreshCmd});
    mnTools->addSeparator();
    add(mnTools, {PreviewCmd, ViewLogCmd});
    mnTools->addSeparator();
    mnThemes = mnTools->addMenu(QStringLiteral("Themes"));
    mnThemes->setObjectName(QStringLiteral("mnThemes"));
    // Exclusive, so exactly one theme entry shows as checked once ApplyTheme has run.
    themeGroup_ = new QActionGroup(this);
    themeGroup_->setExclusive(true);
    for (const QString& name : ThemeNames()) {
        QAction* theme = mnThemes->addAction(name);
        theme->setObjectName(QStringLiteral("Theme") + name);
        theme->setCheckable(true);
        themeGroup_->addAction(theme);
        connect(theme, &QAction::triggered, this, [this, name] { ApplyTheme(name); });
    }
    add(mnTools, {OptionCmd});

    mnHelp = menuBar_->addMenu(QStringLiteral("&Help"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    add(mnHelp, {HelpCmd, WhatsThisCmd, ShowTipsCmd});
    mnHelp->addSeparator();
    add(mnHelp, {AboutCmd});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    add(PopupMenu1, {PreviewCmd});
    PopupMenu1->addSeparator();
    add(PopupMenu1, {DeleteCmd, ClearCmd, CropCmd});
    PopupMenu1->addSeparator();
    add(PopupMenu1, {LoadListCmd, SaveListCmd});
    PopupMenu1->addSeparator();
    add(PopupMenu1, {RestoreCmd});
}

// Buttons are named after their actions' texts for accessibility; separators have no text and are
// skipped.
void TfmMain::NameToolbarButtons() {
    for (QAction* action : tbMain->actions()) {
        QWidget* button = tbMain->widgetForAction(action);
        if (button != nullptr && !action->isSeparator()) SetAccessibleCaption(button, action->text());
    }
}

// The toolbar buttons are filled before restoreState, so the saved docking applies to the final
// toolbar. Column widths are kept at 8 px or more, so that no column restores as invisible.
void TfmMain::RestoreWindowState() {
    FillToolbar(*tbMain, settings_.ToolbarButtons, *alGeneral);
    NameToolbarButtons();
    if (!settings_.ToolbarsState.isEmpty()) restoreState(settings_.ToolbarsState);
    QHeaderView* header = lvFiles->horizontalHeader();
    for (std::size_t i = 0; i < settings_.ColumnWidths.size(); ++i)
        header->resizeSection(static_cast<int>(i), std::max(8, settings_.ColumnWidths[i]));
    // Bounds from another screen arrangement are not kept off screen.
    QRect bounds = settings_.MainFormBounds;
    // The stored bounds are grown to at least 200×150. They count as on screen if they meet the
    // available area of any screen; otherwise they are centred on the primary screen.
    bounds.setSize(bounds.size().expandedTo(QSize(200, 150)));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(bounds);
    if (!onScreen && QGuiApplication::primaryScreen() != nullptr) {
        bounds.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    }
    setGeometry(bounds);
    ApplyTheme(settings_.Theme);
}

// settings_.Theme takes whatever KnownTheme returns for the name. The checked entry is found by
// its object name, "Theme" plus that name, as BuildMenus set it.
void TfmMain::ApplyTheme(const QString& name) {
    settings_.Theme = KnownTheme(name);
    const QString sheet = ThemeStyleSheet(settings_.Theme);
    for (QWidget* themed : std::initializer_list<QWidget*>{MainMenu, tbMain, PopupMenu1}) themed->setStyleSheet(sheet);
    for (QAction* theme : themeGroup_->actions())
        theme->setChecked(theme->objectName() == QStringLiteral("Theme") + settings_.Theme);
}

// Captions and paths are compared as "caption\npath" pairs. When nothing changed, the menu is left
// alone, so opening it repeatedly does not recreate its actions. Old actions go through
// deleteLater, staying alive until control returns to the event loop.
void TfmMain::RebuildRecentLists() {
    const std::vector<std::string>& items = list_->RecentLists.Items();
    QStringList wanted;
    for (std::size_t i = 0; i < items.size(); ++i)
        wanted << PathText(TRecentLists::MenuCaption(i, items[i])) + QLatin1Char('\n') + PathText(items[i]);
    QStringList shown;
    for (const QAction* item : recentItems_) shown << item->text() + QLatin1Char('\n') + item->data().toString();
    if (wanted == shown) return;
    for (QAction* item : recentItems_) {
        mnFile->removeAction(item);
        item->deleteLater();
    }
    recentItems_.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString path = PathText(items[i]);
        auto* item = new QAction(PathText(TRecentLists::MenuCaption(i, items[i])), mnFile);
        // Object names count from 1: RecentList1, RecentList2, and so on.
        item->setObjectName(QStringLiteral("RecentList%1").arg(i + 1));
        item->setData(path);
        item->setToolTip(path);
        connect(item, &QAction::triggered, this, [this, path] { RecentListClick(path); });
        mnFile->insertAction(recentEnd_, item);
        recentItems_ << item;
    }
}

QString TfmMain::StatusPanelText(int panel) const { return panel == 0 ? sbPanel0->text() : sbPanel1->Text(); }

// Selection ranges may overlap, and rows may be gone after a removal. Rows are gathered, sorted,
// deduplicated, and those outside the model's current row count are dropped. Ranges 1–3 and 2–4
// give 1, 2, 3, 4.
std::vector<int> TfmMain::SelectedRows() const {
    std::vector<int> rows;
    const QItemSelectionModel* selection = lvFiles->selectionModel();
    if (selection == nullptr) return rows;
    for (const QItemSelectionRange& range : selection->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int count = model_->rowCount();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int row) { return row < 0 || row >= count; }),
               rows.end());
    return rows;
}

// A snapshot taken at the call: a bit per entry of EntryList, shared so the function can be copied
// cheaply. Later selection changes do not reach it, and rows past its size count as unselected.
std::function<bool(std::size_t)> TfmMain::SelectionOf() const {
    auto selected = std::make_shared<std::vector<bool>>(list_->EntryList.size(), false);
    for (int row : SelectedRows())
        if (static_cast<std::size_t>(row) < selected->size()) (*selected)[static_cast<std::size_t>(row)] = true;
    return [selected](std::size_t row) { return row < selected->size() && (*selected)[row]; };
}

void TfmMain::ScheduleIdle() {
    if (idleTimer_ != nullptr) idleTimer_->start();
}

// A run or any TBusy counts as active, so commands that need an idle list are disabled during
// scans and loads as well as during runs.
CommandState TfmMain::CurrentState() const {
    CommandState state;
    state.ListEmpty = list_->EntryList.empty();
    state.RowSelected = lvFiles->selectionModel() != nullptr && lvFiles->selectionModel()->hasSelection();
    state.RunActive = run_.has_value() || busy_ > 0;
    state.HelpMode = HelpMode_;
    return state;
}

void TfmMain::alGeneralUpdate() {
    alGeneral->ApplyEnabling(CurrentState());
}

void TfmMain::UpdateStatusTotals() {
    // While a folder is scanned panel 1 shows where.
    if (busy_ > 0) return;
    const std::vector<int> rows = SelectedRows();
    TRowSelection isSelected;
    // With no row selected, isSelected stays empty.
    if (!rows.empty()) isSelected = SelectionOf();
    // The group separator is read from the locale once, at the first call, and kept for the rest
    // of the process.
    static const std::string separator = QLocale().groupSeparator().toStdString();
    const TStatusTotals totals = StatusTotals(list_->EntryList, separator, isSelected);
    sbPanel0->setText(FromBytes8(totals.Files));
    sbPanel1->SetText(FromBytes8(totals.Sizes));
}

QMessageBox::StandardButton TfmMain::Ask(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                         QMessageBox::StandardButtons buttons) {
    // The order Cancel, No, Ok decides the answer. Yes|No gives No, Yes|No|Cancel gives Cancel,
    // and Yes alone gives NoButton.
    if (batchMode_) {
        // Nobody is there to answer: the message is written down and the
        // answer that changes least is taken.
        std::fprintf(stderr, "trimora: %s: %s\n", qPrintable(caption), qPrintable(text));
        for (QMessageBox::StandardButton safest : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
            if (buttons.testFlag(safest)) return safest;
        return QMessageBox::NoButton;
    }
    // A hidden window is not used as the parent, so the box does not wait on a window the user
    // cannot see.
    return dialogs_.Message(isVisible() ? this : nullptr, icon, caption, text, buttons);
}

void TfmMain::ShowError(const QString& text) {
    if (text.isEmpty()) return;
    if (batchMode_) {
        std::fprintf(stderr, "trimora: %s\n", qPrintable(text));
        return;
    }
    dialogs_.ShowError(isVisible() ? this : nullptr, text);
}

void TfmMain::ShowHelpPopup(int helpContext) { dialogs_.HelpPopup(this, helpContext); }

void TfmMain::SaveState() {
    // stateSaved_ makes the second of closeEvent and the destructor a no-op.
    if (stateSaved_) return;
    stateSaved_ = true;
    settings_.ToolbarsState = saveState();
    settings_.Priority = app::CurrentThreadPriority();
    settings_.ToolbarButtons = ToolbarButtons(*tbMain);
    const QHeaderView* header = lvFiles->horizontalHeader();
    for (std::size_t i = 0; i < settings_.ColumnWidths.size(); ++i)
        settings_.ColumnWidths[i] = header->sectionSize(static_cast<int>(i));
    // When maximised, minimised or full screen, the normal bounds are stored, so the next start
    // restores the size the window returns to. If those bounds are invalid, the current geometry
    // is used.
    QRect bounds = (isMaximized() || isMinimized() || isFullScreen()) ? normalGeometry() : geometry();
    if (!bounds.isValid()) bounds = geometry();
    settings_.MainFormBounds = bounds;
    // The batch options are copied into settings_ first, so the values that runs have normalised
    // are the ones written.
    SyncSettingsFromOptions();
    settings_.RecentLists.clear();
    for (const std::string& path : list_->RecentLists.Items()) settings_.RecentLists << PathText(path);
    QString error;
    if (!app::SaveSettings(store_, settings_, &error)) std::fprintf(stderr, "trimora: %s\n", qPrintable(error));
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // Only the first show, and only on start-up. The zero timer runs FirstShown after the show has
    // finished.
    if (setup_.StartUp) QTimer::singleShot(0, this, &TfmMain::FirstShown);
}

void TfmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || activated_) return;
    activated_ = true;
    // Batch runs never show the tip of the day.
    if (setup_.StartUp && !batchMode_) QTimer::singleShot(0, this, &TfmMain::FirstActivation);
}

void TfmMain::FirstActivation() {
    // Not over a list that is still loading: when it is done.
    if (busy_ > 0) {
        // Polls every 50 ms until no TBusy is open.
        QTimer::singleShot(50, this, &TfmMain::FirstActivation);
        return;
    }
    RunTipOfTheDay(store_, dialogs_, TipOccasion::FirstActivation, this);
}

void TfmMain::FirstShown() {
    std::vector<std::string> parameters;
    for (const QString& parameter : setup_.Parameters) parameters.push_back(PathBytes(parameter));
    // The command line is read again, this time for its paths.
    const TCommandLineRun commandLine = ReadCommandLine(parameters);
    // Minimise shows the window minimised while the paths load; outside batch mode it is shown
    // normally afterwards.
    if (commandLine.Minimise) showMinimized();
    for (const std::string& path : commandLine.Paths) OpenCommandLinePath(path);
    // The warnings collected in the constructor are shown now that the window is visible; in batch
    // mode they go to stderr.
    for (const QString& warning : settingsWarnings_) ShowError(warning);
    settingsWarnings_.clear();
    if (commandLine.BatchMode) {
        batchRun_ = true;
        // Batch mode compresses at once and skips the automatic list.
        CompressCmdExecute();
        return;
    }
    if (commandLine.Minimise) showNormal();
    if (options_.AutoSaveLoad) LoadListFile(AutomaticListFile(), true);
}

// Only a list file is loaded from the command line: a page or a note taken
// for one would become the list's file, and the next save would write the
// list over it. Pages, scripts, style sheets and folders are added as a drop
// adds them; anything else is refused.
void TfmMain::OpenCommandLinePath(const std::string& path) {
    // Folders and supported files go through the same AddDropped as a drop on the window. Anything
    // else sets parameterRefused_ and gets a warning.
    const TListFileCheck check = CheckListFile(path, *engine_);
    switch (check.Kind) {
        case TListFileKind::ListFile: LoadListFile(path, false); return;
        case TListFileKind::Folder:
        case TListFileKind::Supported: {
            TBusy busy(*this);
            list_->AddDropped({path}, TDropTarget::Window);
            return;
        }
        default:
            parameterRefused_ = true;
            Ask(QMessageBox::Warning, QLatin1String(ApplicationTitle), PathText(NotOpenedMessage(path, check)),
                QMessageBox::Ok);
    }
}

bool TfmMain::MayLoadAsList(const std::string& path) {
    const TListFileCheck check = CheckListFile(path, *engine_);
    // When the file may not hold a list, a warning saying why is shown and false is returned.
    if (check.MayHoldList()) return true;
    Ask(QMessageBox::Warning, QLatin1String(ApplicationTitle), PathText(NotAListMessage(path, check)),
        QMessageBox::Ok);
    return false;
}

void TfmMain::LoadListFile(const std::string& path, bool automatic) {
    // The TBusy keeps commands and drops disabled while the list loads.
    TBusy busy(*this);
    // A refused list is shown as the load meets it (ListRefused, once a
    // load), whether it is this one or a list in a folder this one names.
    if (automatic)
        list_->LoadAutomaticList(path);
    else
        list_->LoadList(path, true);
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // A run or a scan ends first, after the file it is on.
    if (run_ || busy_ > 0) {
        RequestAbort();
        closeRequested_ = true;
        event->ignore();
        return;
    }
    closeRequested_ = false;
    if (options_.AutoSaveLoad) {
        std::string error;
        if (!list_->SaveAutomaticList(AutomaticListFile(), &error)) ShowError(PathText(error));
    } else if (list_->ListModified) {
        switch (Ask(QMessageBox::Question, FromBytes8(SaveCaption), FromBytes8(SaveChangesQuestion),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
            case QMessageBox::Yes:
                // If the list is still modified after saving (the save did not happen), the window
                // stays open. Cancel, or any other answer, also keeps it open.
                SaveListCmdExecute();
                if (list_->ListModified) {
                    event->ignore();
                    return;
                }
                break;
            case QMessageBox::No: break;
            default: event->ignore(); return;
        }
    }
    // Set so that any list work still checking the flag stops.
    list_->AbortRequested = true;
    if (helpWindow_) helpWindow_->close();
    SaveState();
    event->accept();
}

void TfmMain::CloseWhenIdle() {
    // The zero timer lets the caller of the TBusy destructor unwind first. The conditions are
    // checked again, since a new run or scan may have begun by then.
    QTimer::singleShot(0, this, [this] {
        if (!run_ && busy_ == 0 && closeRequested_) close();
    });
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event) {
    // Rows dragged out of the list itself are not taken back. Nothing is accepted during a run or
    // a scan.
    if (event->source() == lvFiles || run_ || busy_ > 0) {
        event->ignore();
        return;
    }
    AcceptFileDrag(event);
}

void TfmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == lvFiles || run_ || busy_ > 0) {
        event->ignore();
        return;
    }
    AcceptFileDrag(event);
}

void TfmMain::dropEvent(QDropEvent* event) {
    // Only local files from another source count; an empty result leaves the event unaccepted.
    const QStringList files = event->source() == lvFiles ? QStringList() : LocalFilesOf(event->mimeData());
    if (files.isEmpty() || !AcceptFileDrag(event)) return;
    raise();
    activateWindow();
    // The drop ends before the files are taken: a scan lets events through.
    QTimer::singleShot(0, this, [this, files] { FilesDropped(files, false); });
}

void TfmMain::FilesDropped(const QStringList& paths, bool onListView) {
    if (run_ || busy_ > 0) return;
    std::vector<std::string> items;
    for (const QString& path : paths) items.push_back(PathBytes(path));
    TBusy busy(*this);
    list_->AddDropped(items, onListView ? TDropTarget::ListView : TDropTarget::Window);
}

bool TfmMain::event(QEvent* event) {
    // The hints are the commands' tool tips; the status bar keeps its panels.
    if (event->type() == QEvent::StatusTip) return true;
    return QMainWindow::event(event);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            // Esc anywhere in the window, whichever control has the focus.
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto* widget = qobject_cast<QWidget*>(watched);
            // Only keys in this window, or in the menu or main toolbar floated as windows of their
            // own, abort; dialogs keep Esc for themselves.
            if (key->key() == Qt::Key_Escape && widget != nullptr &&
                (widget->window() == this || widget->window() == MainMenu || widget->window() == tbMain))
                RequestAbort();
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // In help mode a click on the list shows its help popup, and the click is consumed.
            if (HelpMode_ && lvFiles != nullptr && watched == lvFiles->viewport()) {
                ShowHelpPopup(ListViewHelpContext);
                return true;
            }
            break;
        case QEvent::Resize:
        case QEvent::Show:
            if (watched == statusBar()) {
                const QRect bar = statusBar()->rect();
                // The bar starts at x = 102, just past panel 0's 100 px, and fills the bottom 17
                // px. A 640×22 status bar gives (102, 5, 538, 17).
                pbProgress->setGeometry(102, std::max(0, bar.height() - 17), std::max(0, bar.width() - 102), 17);
            }
            break;
        default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfmMain::RequestAbort() {
    // The flag reaches list work such as scans and loads; Stop reaches the workers of a run.
    list_->AbortRequested = true;
    if (run_) run_->Stop();
}

void TfmMain::KeepInSight(std::size_t row) {
    const QModelIndex index = model_->index(static_cast<int>(row), 0);
    // A row past the model gives an invalid index, and nothing scrolls.
    if (!index.isValid()) return;
    const QRect shown = lvFiles->visualRect(index);
    // A page at a time: the row just reached becomes the top one.
    if (!lvFiles->viewport()->rect().contains(shown)) lvFiles->scrollTo(index, QAbstractItemView::PositionAtTop);
}

}  // namespace trimora::gui
