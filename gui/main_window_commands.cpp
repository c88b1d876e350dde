// What each command of the main window does, and the runs that compress,
// restore, remove backups and synchronise while the window stays
// responsive.

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "about_box.h"
#include "data_folder.h"
#include "dialogs.h"
#include "file_list.h"
#include "file_list_model.h"
#include "file_list_view.h"
#include "help.h"
#include "list_file_kind.h"
#include "log_window.h"
#include "main_window.h"
#include "options_dialog.h"
#include "paths.h"
#include "report.h"
#include "restore.h"
#include "tip_window.h"
#include "trimora.h"

namespace trimora::gui {

namespace {

// Text reads exactly text.size() bytes as UTF-8, so a view without a terminating null still
// converts; PathBytes and PathText turn a QString path into the file system's byte encoding and
// back through QFile, and the list is always handed those bytes.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

constexpr char ListFilter[] = "Trimora File List (*.lst)";
constexpr char AddDirectoryText[] = "Select the Directory containing the HTML files you want to add.";
constexpr char HelpModeCaption[] = "Help Mode";
constexpr char HelpModeOn[] = "You are now in Help mode, unselect What's This to exit this mode";
constexpr char HelpModeOff[] = "You are now not in Help mode";

// Builds the request shared by the list dialogs: the save target loop passes confirmReplace true
// and loading passes false, while the filter and the lst suffix are the same for both.
TDialogs::FileRequest ListRequest(const QString& caption, const QString& start, bool confirmReplace) {
    TDialogs::FileRequest request;
    request.Caption = caption;
    request.Filter = QLatin1String(ListFilter);
    request.DefaultSuffix = QStringLiteral("lst");
    request.Start = start;
    request.ConfirmReplace = confirmReplace;
    return request;
}

}  // namespace

// Runs one command by id: help mode and the current enabled rules are checked first, then the
// matching handler runs, and only a command that got this far schedules an idle pass.
void TfmMain::Execute(CommandId id) {
    using enum CommandId;
    // In help mode a command shows what it does instead of doing it.
    if (HelpMode_ && id != WhatsThisCmd) {
        // WhatsThisCmd is let through so the same command can switch help mode off again; every
        // other id only shows its help context.
        ShowHelpPopup(Spec(id).HelpContext);
        return;
    }
    // The rules as they stand now, not as the window last idled.
    if (!EnabledCommands(CurrentState())[static_cast<std::size_t>(id)]) return;
    switch (id) {
        case CompressCmd: CompressCmdExecute(); break;
        case RestoreAllCmd: RestoreAllCmdExecute(); break;
        case RestoreCmd: RestoreCmdExecute(); break;
        case RemBakCmd: RemBakCmdExecute(); break;
        case AddDirCmd: AddDirCmdExecute(); break;
        case ExitCmd: close(); break;
        case DeleteCmd: DeleteCmdExecute(); break;
        case CropCmd: CropCmdExecute(); break;
        case SyncDirsCmd: SyncDirsCmdExecute(); break;
        case ClearCmd: ClearCmdExecute(); break;
        case LoadListCmd: LoadListCmdExecute(); break;
        case SaveListCmd: SaveListCmdExecute(); break;
        case SaveAsListCmd: SaveAsListCmdExecute(); break;
        case RefreshCmd: RefreshCmdExecute(); break;
        case PreviewCmd: PreviewCmdExecute(); break;
        case ViewLogCmd: ViewLogCmdExecute(); break;
        case OptionCmd: OptionCmdExecute(); break;
        case HelpCmd: HelpCmdExecute(); break;
        case WhatsThisCmd: WhatsThisCmdExecute(); break;
        case ShowTipsCmd: ShowTipsCmdExecute(); break;
        case AboutCmd: AboutCmdExecute(); break;
    }
    // Reached only by commands that passed both gates, so the early returns above leave the idle
    // pass unscheduled.
    ScheduleIdle();
}

// --- Runs -----------------------------------------------------------------

void TfmMain::StartRun(TRunning running, const std::function<void(std::function<void()>)>& start) {
    // run_ is stored before alGeneralUpdate and before the worker starts, so the action update
    // already sees a run going and the run command guards refuse a second one.
    run_ = std::move(running);
    alGeneralUpdate();
    // Called on a worker's thread: one queued call at a time takes whatever
    // is ready by then.
    start([this] {
        // exchange(true) lets only the first ready signal post a TakeRunResults; later signals are
        // dropped until TakeRunResults clears the flag, so a fast worker cannot flood the event
        // queue.
        if (!resultsPosted_.exchange(true))
            QMetaObject::invokeMethod(this, &TfmMain::TakeRunResults, Qt::QueuedConnection);
    });
    // A run without entries reports nothing: it is taken over at once.
    resultsPosted_ = true;
    // Set and posted unconditionally once start has returned; the flag blocks the worker's own
    // post until this queued take runs and clears it.
    QMetaObject::invokeMethod(this, &TfmMain::TakeRunResults, Qt::QueuedConnection);
}

void TfmMain::TakeRunResults() {
    // Cleared before taking, so results that become ready while TakeResults runs post a fresh call
    // instead of being lost.
    resultsPosted_ = false;
    // run_ may already be empty when a queued call arrives after EndRun; EndRun follows only when
    // TakeResults returns true.
    if (run_ && run_->TakeResults()) EndRun();
}

void TfmMain::EndRun() {
    // Read before run_ is reset, because the Aborted function belongs to the run being released; a
    // run without an Aborted function counts as not aborted.
    const bool aborted = run_->Aborted && run_->Aborted();
    run_.reset();
    syncProgress_->stop();
    pbProgress->hide();
    alGeneralUpdate();
    ScheduleIdle();
    emit RunFinished();
    // A batch run reports instead of closing: BatchFinished gets 1 if the run was aborted, a
    // parameter was refused or any entry has a failure status, and 0 otherwise; closeRequested_ is
    // not looked at then.
    if (batchRun_) {
        batchRun_ = false;
        bool failed = aborted || parameterRefused_;
        for (const TFileEntry& entry : list_->EntryList) failed = failed || IsFailureStatus(entry.Status);
        emit BatchFinished(failed ? 1 : 0);
        return;
    }
    if (closeRequested_) CloseWhenIdle();
}

// Compress, restore and backup removal: a plan whose results are taken over
// as they come.
template <typename Run>
void TfmMain::StartResultsRun(const std::shared_ptr<Run>& run, bool compressing) {
    TRunning running;
    // Owner holds the run for as long as run_ exists, and each function captures the same
    // shared_ptr, so the run stays alive while any of them is kept.
    running.Owner = run;
    running.TakeResults = [run] { return run->TakeResults(); };
    running.Stop = [run] { run->Stop(); };
    running.Aborted = [run] { return run->Result().Aborted; };
    running.Compressing = compressing;
    // ResultsReady is set before Start, so the worker has the callback from its first result on.
    StartRun(std::move(running), [run](std::function<void()> ready) {
        run->ResultsReady = std::move(ready);
        run->Start();
    });
}

void TfmMain::CompressCmdExecute() {
    // No second run while one is held in run_, nor while busy_ counts work on the list.
    if (run_ || busy_ > 0) return;
    lvFiles->scrollToTop();
    StartResultsRun(std::make_shared<TCompressRun>(*list_, RunSettings), true);
}

void TfmMain::RestoreAllCmdExecute() {
    if (run_ || busy_ > 0) return;
    // The predicate accepts every entry index; RestoreCmd below passes SelectionOf() instead, so
    // only the selected entries are restored.
    StartResultsRun(std::make_shared<TRingRun>(*list_, TRingKind::Restore, [](std::size_t) { return true; }), false);
}

void TfmMain::RestoreCmdExecute() {
    if (run_ || busy_ > 0) return;
    StartResultsRun(std::make_shared<TRingRun>(*list_, TRingKind::Restore, SelectionOf()), false);
}

void TfmMain::RemBakCmdExecute() {
    if (run_ || busy_ > 0) return;
    // Backups are removed only after an explicit Yes; No or closing the box leaves them.
    if (Ask(QMessageBox::Warning, Text(RemoveBackupsCaption), Text(RemoveBackupsQuestion),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    StartResultsRun(std::make_shared<TRingRun>(*list_, TRingKind::RemoveBackups, [](std::size_t) { return true; }),
                    false);
}

void TfmMain::SyncDirsCmdExecute() {
    if (run_ || busy_ > 0) return;
    // When the precondition fails, an information box explains it and no run starts; the message's
    // CRLF pairs become plain newlines for the box.
    if (!SyncPreconditionHolds(options_)) {
        Ask(QMessageBox::Information, Text(InformationCaption), Text(SyncPreconditionMessage).replace(
                                                                    QLatin1String("\r\n"), QLatin1String("\n")),
            QMessageBox::Ok);
        return;
    }
    auto run = std::make_shared<TSyncRun>(*list_);
    TRunning running;
    running.Owner = run;
    running.TakeResults = [run] { return run->TakeResults(); };
    running.Stop = [run] { run->Stop(); };
    // A sync reports its end through Result().Stopped rather than Aborted, and signals through
    // Finished instead of ResultsReady.
    running.Aborted = [run] { return run->Result().Stopped; };
    // The copying can take a while: the bar says it is going on, and its
    // tip how far.
    pbProgress->setRange(0, 0);
    pbProgress->show();
    pbProgress->raise();
    // Drops the timeout handler of an earlier sync, whose lambda still holds that run; without
    // this every sync would add one more handler.
    disconnect(syncProgress_, nullptr, this, nullptr);
    connect(syncProgress_, &QTimer::timeout, this, [this, run] {
        pbProgress->setToolTip(QStringLiteral("%1 file(s) looked at").arg(run->Visited()));
    });
    // EndRun stops this timer, so the tooltip stops changing once the sync ends.
    syncProgress_->start();
    StartRun(std::move(running), [run](std::function<void()> ready) {
        run->Finished = std::move(ready);
        run->Start();
    });
}

// --- The list -------------------------------------------------------------

void TfmMain::AddDirCmdExecute() {
    // An empty folder means the chooser was cancelled and nothing is added.
    const QString folder = dialogs_.ChooseFolder(this, QLatin1String(AddDirectoryText), QString());
    if (folder.isEmpty()) return;
    // The busy guard lasts until the function returns, covering the whole AddDir call.
    TBusy busy(*this);
    list_->AddDir(PathBytes(folder));
}

// Both act on the current selection at once, with no confirmation and no run.
void TfmMain::DeleteCmdExecute() { list_->DeleteSelected(SelectionOf()); }

void TfmMain::CropCmdExecute() { list_->CropSelected(SelectionOf()); }

// Yes saves through the Save command's own path and lets the caller go on; No goes on without
// saving; Cancel or a closed box returns false and the caller stops.
bool TfmMain::AskSaveChanges() {
    switch (Ask(QMessageBox::Question, Text(SaveCaption), Text(SaveChangesQuestion),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes: SaveListCmdExecute(); return true;
        case QMessageBox::No: return true;
        default: return false;
    }
}

void TfmMain::ClearCmdExecute() {
    // Asks only when the list has unsaved changes.
    if (list_->ListModified && !AskSaveChanges()) return;
    list_->NewList();
}

void TfmMain::LoadListCmdExecute() {
    if (list_->ListModified && !AskSaveChanges()) return;
    const QString path = dialogs_.OpenFileName(this, ListRequest(QStringLiteral("Load List"), openPreset_, false));
    // A cancelled dialog, or a file that may not be loaded as a list, leaves the current list and
    // openPreset_ untouched.
    if (path.isEmpty() || !MayLoadAsList(PathBytes(path))) return;
    openPreset_ = path;
    list_->Clear();
    LoadListFile(PathBytes(path), false);
}

// A save never replaces a file that is not a list: when the list's file has
// become a page or a note (or was taken for a list by mistake), the Save
// dialog asks instead, and asks again while its answer names such a file.
std::string TfmMain::AskListSaveTarget(bool askFirst) {
    // Save As (askFirst) starts with no target so the dialog always opens; Save uses the list's
    // file, which is empty for a list never saved and then opens the dialog too.
    std::string target = askFirst ? std::string() : list_->ListFileName;
    QString caption;
    QString start = openPreset_;
    if (!target.empty()) {
        // A current file that may no longer hold a list is dropped as target; the dialog then
        // names it in its caption and starts in its folder.
        if (!CheckListFile(target, *engine_).MayHoldList()) {
            caption = QStringLiteral("Save List As (%1 is not a list file)").arg(PathText(NamePart(target)));
            start = PathText(FolderPart(target));
            target.clear();
        }
    }
    while (target.empty()) {
        const QString path = dialogs_.SaveFileName(this, ListRequest(caption, start, true));
        // An empty answer is a cancel and returns an empty target, which SaveListTo treats as
        // nothing to save.
        if (path.isEmpty()) return {};
        const TListFileCheck check = CheckListFile(PathBytes(path), *engine_);
        if (check.MayHoldList()) return PathBytes(path);
        // A chosen file that may not hold a list gets a warning, and the loop shows the dialog
        // again with the same caption and start.
        Ask(QMessageBox::Warning, QLatin1String(ApplicationTitle),
            PathText(NotAListMessage(PathBytes(path), check)) + QStringLiteral(" The list is not saved over it."),
            QMessageBox::Ok);
    }
    return target;
}

// The list's file changes only when the list was saved there.
bool TfmMain::SaveListTo(bool askFirst) {
    const std::string target = AskListSaveTarget(askFirst);
    if (target.empty()) return false;
    const std::string previous = list_->ListFileName;
    // SaveList takes its file from ListFileName, so the target is set first and the previous name
    // is put back if saving fails.
    list_->ListFileName = target;
    std::string error;
    bool saved;
    {
        // The busy guard ends with this block, before any error box is shown.
        TBusy busy(*this);
        saved = list_->SaveList(&error);
    }
    if (!saved) {
        list_->ListFileName = previous;
        ShowError(PathText(error));
        return false;
    }
    // The next Load or Save dialog starts at the file just saved.
    openPreset_ = PathText(list_->ListFileName);
    return true;
}

void TfmMain::SaveListCmdExecute() { SaveListTo(false); }

void TfmMain::SaveAsListCmdExecute() { SaveListTo(true); }

void TfmMain::RefreshCmdExecute() {
    // The entries are updated before the model redraws, so the repaint shows the new data.
    list_->UpdateItem(-1);
    model_->RedrawAll();
}

void TfmMain::RecentListClick(const QString& path) {
    // This is not reached through Execute, so its own checks refuse a click during a run, busy
    // work or help mode.
    if (run_ || busy_ > 0) return;
    if (HelpMode_) return;
    // A recent list that has become something else leaves the menu, and the
    // list stays as it is.
    if (!MayLoadAsList(PathBytes(path))) {
        list_->DeleteMRU(PathBytes(path));
        return;
    }
    openPreset_ = path;
    TBusy busy(*this);
    list_->OpenRecentList(PathBytes(path));
}

void TfmMain::PreviewCmdExecute() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    // Only the first selected row is previewed; its file is looked for in OutFolder when that is
    // set, else in its own folder, and nothing opens unless the path is an existing regular file.
    const TFileEntry& entry = list_->EntryList[static_cast<std::size_t>(rows.front())];
    const QString path = PathText((entry.OutFolder.empty() ? entry.Folder : entry.OutFolder) + entry.Name);
    if (QFileInfo(path).isFile()) desktop_.OpenUrl(QUrl::fromLocalFile(path));
}

void TfmMain::ViewLogCmdExecute() {
    const std::vector<std::string> lines = ReportLines(list_->EntryList);
    // With no report lines the log window is not built; an information box says so.
    if (lines.empty()) {
        Ask(QMessageBox::Information, Text(LogCaption), Text(EmptyLogMessage), QMessageBox::Ok);
        return;
    }
    QStringList text;
    for (const std::string& line : lines) text << PathText(line);
    TfmLog log(dialogs_, this);
    log.SetLines(text);
    dialogs_.Exec(log);
}

// --- Settings and help ------------------------------------------------------

void TfmMain::OptionCmdExecute() {
    // The dialog edits settings_, so they are brought up to date from options_ first, and options_
    // follows them afterwards whether or not the dialog was accepted.
    SyncSettingsFromOptions();
    TOptionsContext context{settings_, store_, *alGeneral, *tbMain, dialogs_, association_};
    TfmOptions options(context, engine_->Formats(), this);
    const int result = dialogs_.Exec(options);
    // Rules are taken even after Cancel, because the dialog's Save button can apply them without
    // OK; TakeEditedRules returns nothing when neither did.
    if (auto rules = options.TakeEditedRules()) {
        TRuleTree edited;
        edited.Formats = std::move(*rules);
        engine_->SetRules(std::move(edited));
    }
    // Settings are written to storage only on OK; a failed write shows its error, and the window
    // still takes the settings over below.
    if (result == QDialog::Accepted) {
        const SettingsSaveReport saved = engine_->SaveSettings();
        if (!saved.Ok) ShowError(PathText(saved.Error));
    }
    SyncOptionsFromSettings();
    NameToolbarButtons();
}

void TfmMain::HelpCmdExecute() {
    // The help window is created on first use and kept, parented to the main window, for later
    // calls.
    if (!helpWindow_) helpWindow_ = new TfmHelp(desktop_, this);
    helpWindow_->ShowTopic(0);
}

void TfmMain::WhatsThisCmdExecute() {
    // Toggles help mode and keeps the action's check mark in step; the override cursor is set on
    // entering and restored on leaving.
    HelpMode_ = !HelpMode_;
    Action(CommandId::WhatsThisCmd)->setChecked(HelpMode_);
    if (HelpMode_) {
        Ask(QMessageBox::Information, QLatin1String(HelpModeCaption), QLatin1String(HelpModeOn), QMessageBox::Ok);
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
        alGeneralUpdate();
    } else {
        Ask(QMessageBox::Information, QLatin1String(HelpModeCaption), QLatin1String(HelpModeOff), QMessageBox::Ok);
        alGeneralUpdate();
        QApplication::restoreOverrideCursor();
    }
}

void TfmMain::ShowTipsCmdExecute() { RunTipOfTheDay(store_, dialogs_, TipOccasion::ShowTipsCommand, this); }

void TfmMain::AboutCmdExecute() {
    TfmAbout about(desktop_, this);
    dialogs_.Exec(about);
}

void TfmMain::lvFilesColumnClick(int column) {
    if (busy_ > 0) return;
    // sortingByHeader_ is true only during SortByColumn, so code reached from the sort can tell a
    // header click from other sorts.
    sortingByHeader_ = true;
    list_->SortByColumn(column);
    sortingByHeader_ = false;
    QHeaderView* header = lvFiles->horizontalHeader();
    // A positive SortDirection shows the ascending indicator, zero or negative the descending one.
    header->setSortIndicator(column, list_->SortDirection > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    header->setSortIndicatorShown(true);
    // Keeps the current row in view after the rows have moved.
    if (lvFiles->currentIndex().isValid()) lvFiles->scrollTo(lvFiles->currentIndex());
}

// Goes through Execute, so help mode and the enabled rules apply to double clicks as well.
void TfmMain::lvFilesDblClick() { Execute(CommandId::PreviewCmd); }

}  // namespace trimora::gui
