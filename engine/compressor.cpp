/*
 * Drives one compression. Compress reads a file into input_ and hands the bytes to the TByteBuffer
 * overload of CompressBytes. That overload picks the format from the file name and runs the markup
 * pass into the output buffer. When the format asks for it, a page pass then runs over that
 * result, and Compress writes the final buffer to disk. Failures come back as CompressResult
 * values built by Failure, with the status sentence and the path as Detail. The vector overload
 * runs the same work in output_ and copies the bytes out, so the compressor's buffers keep their
 * memory from call to call.
 */
#include "compressor.h"

#include <future>
#include <new>
#include <system_error>
#include <utility>

#include "char_class.h"
#include "file_io.h"
#include "markup_pass.h"
#include "page_pass.h"

namespace trimora {

namespace {
// From this size on a page's style facts are read beside the markup pass.
constexpr std::size_t ParallelFactsSize = std::size_t{1} << 20;

// Searched linearly by CompressStatusText; a status without a row gets an empty text.
struct StatusText {
    CompressStatus Status;
    std::string_view Text;
};
constexpr StatusText StatusTexts[] = {
    {CompressStatus::Ok, ""},
    {CompressStatus::CannotRead, "Cannot open file"},
    {CompressStatus::NoFormat, "No file format matches the name"},
    {CompressStatus::PassFailed, "Out of memory while compressing"},
    {CompressStatus::CannotSave, "Cannot create file"},
};

// Size keeps its default of -1. For example, CannotRead for "a.css" gives the Detail "Cannot open
// file a.css".
CompressResult Failure(CompressStatus status, std::string_view path) {
    CompressResult result;
    result.Status = status;
    result.Detail = std::string(CompressStatusText(status)) + ' ' + std::string(path);
    return result;
}
}  // namespace

std::string_view CompressStatusText(CompressStatus status) noexcept {
    for (const StatusText& row : StatusTexts)
        if (row.Status == status) return row.Text;
    return {};
}

TCompressor::TCompressor(TSharedRules rules) noexcept : rules_(std::move(rules)) {}

CompressResult TCompressor::Compress(const std::string& SourceFile, const std::string& DestFile) {
    // Nothing has been written yet, so a read failure leaves the destination untouched.
    if (ReadWholeFile(SourceFile, input_) != ReadResult::Ok) return Failure(CompressStatus::CannotRead, SourceFile);
    CompressResult result = CompressBytes(SourceFile, input_.Bytes(), output_);
    // The input is dropped right after the pass; output_ keeps the result until it is written.
    input_.clear();
    // A failed pass returns before any write, so the destination keeps its contents.
    if (!result) return result;
    const std::string& target = DestFile.empty() ? SourceFile : DestFile;
    if (!WriteFileReplacing(target, output_.data(), output_.size())) return Failure(CompressStatus::CannotSave, target);
    return result;
}

CompressResult TCompressor::CompressBytes(std::string_view fileName, std::span<const std::uint8_t> input,
                                          std::vector<std::uint8_t>& output, const TPageContext& page) {
    // Builds the result in output_ and copies it out; the inner call leaves output_ empty on
    // failure, so output ends up empty as well.
    CompressResult result = CompressBytes(fileName, input, output_, page);
    output.assign(output_.begin(), output_.end());
    return result;
}

CompressResult TCompressor::CompressBytes(std::string_view fileName, std::span<const std::uint8_t> input,
                                          TByteBuffer& output, const TPageContext& page) {
    // Cleared first, so every failure path below returns with output empty.
    output.clear();
    const TRuleTree* rules = rules_.get();
    // This is -1 when there is no rule tree or no format pattern matches the name; both cases
    // report NoFormat.
    const std::int32_t formatIndex = rules != nullptr ? rules->FindFormat(fileName) : -1;
    if (formatIndex < 0) return Failure(CompressStatus::NoFormat, fileName);
    CompressResult result;
    try {
        const TagProp& format = rules->Formats[static_cast<std::size_t>(formatIndex)];
        const bool pagePass = PagePassWanted(format);
        // The page's style facts come from its input alone: for a large page
        // they are read on a thread of their own while the markup pass runs.
        std::future<TLayoutFacts> early;
        // Only pages of at least 1 MiB start a thread; smaller pages read their facts after the
        // pass.
        if (pagePass && input.size() >= ParallelFactsSize) {
            try {
                // The lambda holds a reference to page. If the pass throws, the destructor of the
                // future from std::async blocks until the thread ends, so page stays alive for the
                // whole read.
                early = std::async(std::launch::async, [input, &page] {
                    return PageLayoutFacts(input, page.LinkedSheets, page.ReadLinkedSheets);
                });
            } catch (const std::system_error&) {  // no thread to be had: read after the pass
            }
        }
        TMarkupPass pass(*rules, formatIndex, input, output, fastPaths_);
        // A case-insensitive ".mjs" ending marks a module file; names shorter than four bytes fail
        // the size test first.
        pass.SetModuleFile(fileName.size() >= 4 && EqualsNoCase(fileName.substr(fileName.size() - 4), ".mjs"));
        pass.Run();
        if (pagePass) {
            // The page pass reads what the markup pass wrote.
            TLayoutFacts facts = early.valid() ? early.get() : PageLayoutFacts(input, page.LinkedSheets, page.ReadLinkedSheets);
            // The swap moves the markup result into pagePassInput_ and hands that buffer's old
            // memory to output, so nothing is copied and both buffers are reused.
            pagePassInput_.swap(output);
            RunPagePass(*rules, formatIndex, pagePassInput_.Bytes(), output, facts);
        }
        result.Note = pass.Note();
    } catch (const std::bad_alloc&) {
        output.Release();
        return Failure(CompressStatus::PassFailed, fileName);
    }
    // Size is set only after every step succeeded; failures keep -1.
    result.Size = static_cast<std::int64_t>(output.size());
    return result;
}

}  // namespace trimora
