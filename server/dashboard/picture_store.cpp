/*
 * Reads the candidate pictures from the database: a page of their descriptions, one whole PNG, or
 * its thumbnail. Thumbnails go through a map in memory, filled on demand under a mutex, with a
 * list of ids in the order they were made that decides which one leaves first.
 */
#include "dashboard/picture_store.h"

#include <algorithm>

#include "dashboard/picture_thumbnail.h"

namespace korvel::server {

PictureList PictureStore::pictures(std::int64_t page) {
    PictureList list;
    list.page = std::max<std::int64_t>(page, 1);
    database_.read([&](SqlSession& session) {
        // Cleared inside the callback so that running it again would not list a row twice.
        list.pictures.clear();
        list.total = session.run("SELECT COUNT(*) FROM screenshots").integer(0, 0);
        // Page 3 skips (3 - 1) * 24 = 48 rows; ids in descending order put the newest first.
        const SqlRows rows = session.run(
            "SELECT id, created_at, udid, interface, frame_count, width, height, bytes"
            " FROM screenshots ORDER BY id DESC LIMIT $1 OFFSET $2",
            {PictureList::kPerPage, (list.page - 1) * PictureList::kPerPage});
        for (std::size_t row = 0; row < rows.size(); ++row) {
            list.pictures.push_back({rows.integer(row, 0), rows.text(row, 1), rows.text(row, 2),
                                     rows.text(row, 3), rows.integer(row, 4), rows.integer(row, 5),
                                     rows.integer(row, 6), rows.integer(row, 7)});
        }
    });
    return list;
}

std::optional<std::string> PictureStore::picture(std::int64_t id) {
    std::optional<std::string> png;
    database_.read([&](SqlSession& session) {
        const SqlRows rows = session.run("SELECT png FROM screenshots WHERE id = $1", {id});
        png = rows.empty() ? std::nullopt : std::optional(rows.text(0, 0));
    });
    return png;
}

std::optional<std::string> PictureStore::thumbnail(std::int64_t id) {
    // Held through the query and the decoding, so a second request for the same picture waits and
    // then finds the result in the map.
    std::lock_guard lock(thumbnailsMutex_);
    if (const auto kept = thumbnails_.find(id); kept != thumbnails_.end())
        return kept->second;
    std::optional<std::string> png;
    std::int64_t width = 0, height = 0;
    database_.read([&](SqlSession& session) {
        const SqlRows rows =
            session.run("SELECT png, width, height FROM screenshots WHERE id = $1", {id});
        png.reset();
        if (rows.empty())
            return;
        png = rows.text(0, 0);
        width = rows.integer(0, 1);
        height = rows.integer(0, 2);
    });
    if (!png)
        return std::nullopt;
    auto made = PictureThumbnail::make(*png, width, height);
    // A nullopt from make is kept too, so a picture that cannot be decoded is not tried again
    // while its entry lasts; a missing row returned above and leaves no entry.
    thumbnails_[id] = made;
    recent_.push_back(id);
    if (recent_.size() > kKeptThumbnails) {
        thumbnails_.erase(recent_.front());
        recent_.pop_front();
    }
    return made;
}

}  // namespace korvel::server
