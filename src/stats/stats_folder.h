#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// A statistics document on disk that the server has not accepted yet. `path` follows the
// document when the folder moves it aside, so that an upload in flight removes the right file.
struct PendingStats {
    std::filesystem::path path;
    std::string text;
};

// The folder of the statistics files. "stats.json" holds the open marker's latest document,
// "oldStats.json" the document a start took over from the previous run, and
// "pendingStats-N.json" older documents still to send, N growing with their age order. Every
// write is atomic and a document leaves the disk only once the server accepted it, or when
// the pending set outgrows its cap (oldest first, with a warning).
class StatsFolder {
  public:
    static constexpr const char* kStatsFile = "stats.json";
    static constexpr const char* kOldStatsFile = "oldStats.json";
    static constexpr std::size_t kMaxDocuments = 500;
    static constexpr std::uintmax_t kMaxBytes = std::uintmax_t{50} << 20;

    explicit StatsFolder(std::filesystem::path folder = {});

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path statsPath() const { return folder_ / kStatsFile; }
    std::filesystem::path oldStatsPath() const { return folder_ / kOldStatsFile; }

    // Replaces "stats.json" with `text`; false (logged) when it could not be written.
    bool save(std::string_view text);
    // The document just saved to "stats.json", for its upload.
    std::shared_ptr<PendingStats> saved(std::string text);

    // At the start of a run: drops temporary files of interrupted writes, hands "stats.json"
    // over to "oldStats.json" (an older "oldStats.json" is moved aside, not deleted), applies
    // the cap, and returns every pending document, oldest first, its text not read yet.
    std::vector<std::shared_ptr<PendingStats>> takePending();
    // Reads the text of a pending document just before it is sent; false (logged) for a file
    // that is gone or holds no statistics document, which is then left in place, unsent.
    bool load(PendingStats& document) const;
    // Before a new marker's saves replace it, a "stats.json" left by an earlier marker (upload
    // failed or in flight, no content, closed with an error) is moved aside. Documents kept in
    // memory after a failed save are written first.
    void keepLeftover();
    // A final document whose save failed, kept until keepLeftover writes it as a pending
    // document. `replacesSaved`: "stats.json" holds an older save of the same visit, which
    // goes once this one is on disk (unless a later save has replaced it meanwhile).
    void keepUnsaved(std::string text, bool replacesSaved);
    std::size_t unsavedCount() const { return unsaved_.size(); }
    // The server accepted `document`: its file is deleted, unless a newer document has
    // replaced it there since.
    void accepted(const PendingStats& document);

    // Pending documents oldest first: "pendingStats-N.json" by N, then "oldStats.json", then
    // "stats.json" (those present).
    std::vector<std::filesystem::path> pendingFiles() const;

  private:
    struct Numbered {
        std::uint64_t number;
        std::filesystem::path path;
    };
    std::vector<Numbered> numberedFiles() const;
    // False (logged) when `from` stays where it is.
    bool moveAside(const std::filesystem::path& from);
    std::filesystem::path nextPendingPath() const;
    void applyCap();
    void syncFolder() const;
    std::shared_ptr<PendingStats> track(std::filesystem::path path, std::string text);

    std::filesystem::path folder_;
    std::vector<std::weak_ptr<PendingStats>> tracked_;
    struct Unsaved {
        std::string text;
        bool replacesSaved;
    };
    std::vector<Unsaved> unsaved_;
};

}  // namespace korvel
