/*
 * Prints a batch run on a console and turns Ctrl+C into a stop request. The SIGINT handler only
 * sets a process flag, sets the attached list's AbortRequested through an atomic pointer, and
 * writes one byte to an optional wake descriptor. Each finished entry updates the counters and
 * prints its path and status. On a terminal, a progress line on standard error is drawn with a
 * carriage return and erased with an erase-to-end-of-line escape before any other text is printed.
 */
#include "console_batch_callbacks.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "report.h"

namespace trimora::cli {

namespace {
// A volatile sig_atomic_t is a plain type a signal handler may write; each constructor resets it.
volatile std::sig_atomic_t interrupted = 0;
// The stop flag of the list being worked on: set at once, so that the
// workers of a run stop after the file each is on.
std::atomic<std::atomic<bool>*> stopFlag{nullptr};
// The descriptor that a blocking wait watches; -1 means none.
std::atomic<int> wakeFd{-1};

extern "C" void OnInterrupt(int) {
    interrupted = 1;
    // Loading through the atomic pointer means a list attached or detached on another thread is
    // seen whole, never half-written.
    if (std::atomic<bool>* flag = stopFlag.load()) flag->store(true);
    if (const int fd = wakeFd.load(); fd >= 0) {
        const char byte = 1;
        // A failed write is ignored: the flags above are already set either way.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
}

// Progress appears once a run has taken this long, and is redrawn at most
// this often.
constexpr auto ProgressDelay = std::chrono::milliseconds(700);
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

std::string Megabytes(std::int64_t bytes) {
    char text[32];
    // Decimal megabytes: 1500000 bytes shows as "1.5 MB".
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}
}  // namespace

ConsoleBatchCallbacks::ConsoleBatchCallbacks(std::string_view command, bool quiet, std::ostream& out,
                                             std::ostream& err)
    : command_(command), quiet_(quiet), out_(out), err_(err) {
    // A new object forgets a Ctrl+C from an earlier run.
    interrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    // Progress is drawn only when not quiet and err is the real standard error on a terminal, so
    // redirected output never gets the escape codes.
    terminal_ = !quiet && &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

ConsoleBatchCallbacks::~ConsoleBatchCallbacks() {
    ClearProgress();
    // Restoring the default lets Ctrl+C end the program after the run. Dropping the pointer keeps
    // the handler off a list that may no longer exist.
    std::signal(SIGINT, SIG_DFL);
    stopFlag = nullptr;
}

void ConsoleBatchCallbacks::Attach(TFileList* list) {
    list_ = list;
    // Null detaches: a later Ctrl+C then sets only the process flag.
    stopFlag = list != nullptr ? &list->AbortRequested : nullptr;
}

void ConsoleBatchCallbacks::Warning(std::string_view message) {
    ClearProgress();
    err_ << "trimora-cli " << command_ << ": " << message << '\n';
}

void ConsoleBatchCallbacks::ListRefused(std::string_view message) {
    Warning(message);
    anyListRefused_ = true;
}

bool ConsoleBatchCallbacks::Interrupted() const { return interrupted != 0; }

void ConsoleBatchCallbacks::WakeOnInterrupt(int fd) { wakeFd = fd; }

void ConsoleBatchCallbacks::ProcessEvents() {
    // This repeats the stop on the list for a Ctrl+C that came while no list was attached.
    if (interrupted != 0 && list_ != nullptr) list_->AbortRequested = true;
    ShowProgress(false);
}

bool ConsoleBatchCallbacks::AskAddUnsupported(std::string_view message, TDropTarget) {
    ClearProgress();
    err_ << "trimora-cli " << command_ << ": " << message << '\n';
    // With no one to ask on a console, every unsupported file is refused, and the refusal makes
    // Failed true.
    anyRefused_ = true;
    return false;
}

void ConsoleBatchCallbacks::StartProgress(std::size_t files, std::int64_t bytes) {
    filesTotal_ = files;
    bytesTotal_ = bytes;
    filesDone_ = 0;
    bytesDone_ = 0;
    started_ = lastShown_ = std::chrono::steady_clock::now();
}

void ConsoleBatchCallbacks::EndProgress() { ClearProgress(); }

void ConsoleBatchCallbacks::EntryFinished(std::size_t, const TFileEntry& entry, std::string_view detail) {
    ++filesDone_;
    ++entriesFinished_;
    // -1 marks no original size, so the entry's own Size is counted instead.
    bytesDone_ += entry.OriginalSize != -1 ? entry.OriginalSize : entry.Size;
    const bool failed = IsFailureStatus(entry.Status);
    anyFailed_ = anyFailed_ || failed;
    // A failure's detail is always printed; other details are printed only when not quiet.
    const bool explained = !detail.empty() && (failed || !quiet_);
    // The progress line is cleared before any text is printed, so the two never share a line.
    if (!quiet_ || explained) ClearProgress();
    // std::endl flushes, so a program reading a pipe sees each file as it ends.
    if (!quiet_) out_ << entry.Path() << '\t' << trimora::StatusText(entry.Status) << std::endl;
    if (explained) {
        err_ << "trimora-cli " << command_ << ": ";
        // Other details name the file themselves; a difference is within it.
        if (entry.Status == TEntryStatus::VerifyFailed) err_ << entry.Path() << ": ";
        err_ << detail << '\n';
    }
    ShowProgress(false);
}

void ConsoleBatchCallbacks::ShowProgress(bool force) {
    if (!terminal_ || filesTotal_ == 0) return;
    const auto now = std::chrono::steady_clock::now();
    // With the 700 ms delay and 100 ms interval: at 500 ms nothing is drawn, at 800 ms it is
    // drawn, then not again before 900 ms.
    if (!force && (now - started_ < ProgressDelay || now - lastShown_ < ProgressInterval)) return;
    lastShown_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    char line[160];
    std::snprintf(line, sizeof line, "\r%zu/%zu files, %s of %s, %.1f MB/s\x1b[K", filesDone_, filesTotal_,
                  Megabytes(bytesDone_).c_str(), Megabytes(bytesTotal_).c_str(),
                  seconds > 0 ? static_cast<double>(bytesDone_) / 1e6 / seconds : 0.0);
    err_ << line << std::flush;
    progressShown_ = true;
}

void ConsoleBatchCallbacks::ClearProgress() {
    if (!progressShown_) return;
    // \r returns to the start of the line and \x1b[K erases it.
    err_ << "\r\x1b[K" << std::flush;
    progressShown_ = false;
}

}  // namespace trimora::cli
