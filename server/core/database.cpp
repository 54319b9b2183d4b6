/*
 * Keeps the server's records in SQL, with each operation written once for both backends. A storing
 * method takes the current time, then hands the backend a callback that runs its statements
 * through an SqlSession and copies what it learned into a local that outlives the callback.
 * Choices that concurrent requests could race on are made by the statements themselves, through
 * conflict clauses, conditional updates and RETURNING, where an empty result tells the code to
 * stop. The report is built from the same tables by aggregate queries inside a single backend
 * read.
 */
#include "core/database.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "core/postgres_backend.h"
#include "core/sqlite_backend.h"
#include "core/stats_document.h"

namespace korvel::server {
namespace {

// A stored duration counts in the sums only inside the range a duration text can hold, which
// also keeps out values an older server stored unchecked. With each term that small, a sum of
// every row a database can hold stays far inside 64 bits.
const std::string kDurationBound = std::to_string(kDurationMaxMinutes * 60 + kDurationMaxSeconds);
// Builds an SQL condition, not a value: for "seconds" and a bound of N it gives "seconds BETWEEN
// -N AND N", both ends included. On a NULL column the condition is NULL, and so is its NOT, so a
// caller that wants to count NULL rows must test for them separately. The column name is pasted
// into the statement, so pass only names fixed in the code.
std::string validDuration(const std::string& column) {
    return column + " BETWEEN -" + kDurationBound + " AND " + kDurationBound;
}

// Uses gmtime_r because it fills a local struct; gmtime's shared one could be overwritten by
// another thread. The fields run from year to second with fixed widths, so sorting these texts
// also sorts them by time. The resolution is one second, so rows stored close together can carry
// equal times.
std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Anything without a PostgreSQL prefix is taken as an SQLite location. Each backend has its own
// Mode enum, hence the translation in both branches.
std::unique_ptr<StorageBackend> openBackend(const std::string& location, Database::Mode mode) {
    if (Database::isPostgresAddress(location)) {
        return std::make_unique<PostgresBackend>(location, mode == Database::Mode::ReadOnly
                                                               ? PostgresBackend::Mode::ReadOnly
                                                               : PostgresBackend::Mode::ReadWrite);
    }
    return std::make_unique<SqliteBackend>(location, mode == Database::Mode::ReadOnly
                                                         ? SqliteBackend::Mode::ReadOnly
                                                         : SqliteBackend::Mode::ReadWrite);
}

}  // namespace

// The backend is opened in the initializer list, so a failure to open leaves by exception and the
// methods can use backend_ without a null check.
Database::Database(const std::string& location, Mode mode)
    : backend_(openBackend(location, mode)) {}

Database::~Database() = default;

bool Database::isPostgresAddress(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

void Database::read(const std::function<void(SqlSession&)>& apply) {
    backend_->read(apply);
}

// Inserts the document first and its contents second, both in one backend write, so a document is
// not left stored without its contents. The result tells a new document from a repeated one; a
// repeat is not an error.
bool Database::storeStatsDocument(const StatsDocument& document) {
    bool stored = false;
    const std::string now = utcNow();
    backend_->write([&](SqlSession& session) {
        // Another request, or another server process, may be storing the same document: the
        // unique digest keeps one, and only the request that stored it adds its contents.
        const SqlRows inserted = session.run(
            "INSERT INTO stats_documents(sha256, received_at, application_name, application_id,"
            " marker_id, closed_status, duration_seconds, document, found_at, orientation)"
            " VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"
            " ON CONFLICT(sha256) DO NOTHING RETURNING id",
            {document.sha256, now, document.applicationName, document.applicationId,
             document.markerId, document.closedStatus, nullable(document.durationSeconds),
             document.text, nullable(document.foundAt), document.orientation});
        // With DO NOTHING, RETURNING gives no row when the digest is already there. An empty
        // result therefore means a duplicate, and the early return keeps its contents from being
        // added to the report's sums a second time.
        stored = !inserted.empty();
        if (!stored)
            return;
        // The id generated for the new document row ties the content rows to it.
        const std::int64_t documentId = inserted.integer(0, 0);
        // A content without a usable duration is stored as 0 seconds with duration_invalid set to
        // 1, while a real zero has the flag at 0. The readReport sums and invalid counts depend on
        // that difference, so the two values must be written together.
        for (const StatsContent& content : document.contents) {
            session.run(
                "INSERT INTO stats_contents(document_id, marker_id, content_id, is_played,"
                " is_paused, is_fullscreen, is_muted, seconds, duration_invalid)"
                " VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                {documentId, document.markerId, content.contentId, std::int64_t{content.played},
                 std::int64_t{content.paused}, std::int64_t{content.fullscreen},
                 std::int64_t{content.muted}, content.seconds.value_or(0),
                 std::int64_t{!content.seconds}});
        }
    });
    return stored;
}

// Won plays of a limited prize pass the stock check first; other plays go straight to the insert.
// The award and the play are in the same write, so the counter does not move without its play
// being stored. After a false result the caller can change the play to a loss and call again, as
// GameMaster::play does.
bool Database::recordPlay(const PlayRecord& play) {
    const std::string now = utcNow();
    bool recorded = false;
    backend_->write([&](SqlSession& session) {
        // With a stock of 3 and two won plays stored but no counter row, given is 2, so a row with
        // awarded = 3 is inserted and returned. The next attempt finds given = 3, selects nothing
        // and returns no row. If two requests both read given = 2, the second meets the first
        // one's row, and 3 < 3 fails. A counter at 1 beside four stored wins and a stock of 10
        // jumps to 5, not 2.
        if (play.outcome == "gagne" && play.prizeStock) {
            // The prize's count goes up only below its stock; the row is locked while it does,
            // so that concurrent awards of the last one, in any process, give it once. The
            // count never falls below the won plays stored (the prize may have had no stock
            // when some were won). Unlimited prizes take no lock.
            const SqlRows awarded = session.run(
                "INSERT INTO prize_awards(layer_id, prize_id, awarded)"
                " SELECT CAST($1 AS TEXT), CAST($2 AS TEXT), given + 1 FROM (SELECT COUNT(*) AS"
                " given FROM plays WHERE layer_id = $1 AND prize_id = $2 AND outcome = 'gagne')"
                " AS earlier WHERE given < CAST($3 AS BIGINT)"
                " ON CONFLICT(layer_id, prize_id) DO UPDATE SET awarded = CASE WHEN"
                " excluded.awarded > prize_awards.awarded THEN excluded.awarded ELSE"
                " prize_awards.awarded + 1 END"
                " WHERE prize_awards.awarded < CAST($3 AS BIGINT) RETURNING awarded",
                {play.layerId, play.prizeId, *play.prizeStock});
            // No returned row means the stock is used up. Leaving here skips the play's insert,
            // and recorded stays false.
            if (awarded.empty())
                return;
        }
        // A play that ended in an error has no token hash and stores NULL. An SQL equality test
        // does not match NULL, so registerParticipant cannot find such a play by token.
        session.run(
            "INSERT INTO plays(token_hash, created_at, marker_uid, app_name, device_id, layer_id,"
            " outcome, prize_id, draw_entry) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9)",
            {nullable(play.tokenHash), now, play.markerUid, play.appName, play.deviceId,
             play.layerId, play.outcome, play.prizeId, std::int64_t{play.drawEntry}});
        recorded = true;
    });
    return recorded;
}

// Counts the stored won plays, not the prize_awards counter, so wins of unlimited prizes are
// included too. A prize without a win has no entry in the map, and callers must read that as zero.
std::map<std::string, std::int64_t> Database::prizesAwarded(std::string_view layerId) {
    std::map<std::string, std::int64_t> awarded;
    backend_->read([&](SqlSession& session) {
        const SqlRows rows = session.run(
            "SELECT prize_id, COUNT(*) FROM plays WHERE layer_id = $1 AND outcome = 'gagne'"
            " GROUP BY prize_id",
            {layerId});
        for (std::size_t row = 0; row < rows.size(); ++row)
            awarded[rows.text(row, 0)] = rows.integer(row, 1);
    });
    return awarded;
}

// Looks the play up, rejects a spent token or an outcome that gives no right to register, spends
// the token, then stores the registration. Each early return leaves the database unchanged,
// because the statements that modify rows come after the checks.
RegistrationResult Database::registerParticipant(std::string_view tokenHash,
                                                 const RegistrationRecord& registration) {
    RegistrationResult result;
    const std::string now = utcNow();
    backend_->write([&](SqlSession& session) {
        // Starting from a fresh result gives each run of the callback the default status, which is
        // what the caller receives when the token matches no play.
        result = RegistrationResult{};
        const SqlRows play = session.run(
            "SELECT id, outcome, draw_entry, used, layer_id FROM plays"
            " WHERE token_hash = $1 AND marker_uid = $2",
            {tokenHash, registration.markerUid});
        if (play.empty())
            return;  // UnknownToken
        const std::int64_t playId = play.integer(0, 0);
        // The outcome and layer are filled in before the remaining checks, so a caller gets them
        // with a refusal as well.
        result.outcome = play.text(0, 1);
        result.layerId = play.text(0, 4);
        if (play.integer(0, 3) != 0) {
            result.status = RegistrationStatus::AlreadyUsed;
            return;
        }
        // A "gagne" play may register whatever its draw flag. A "perdu" play may do so only with
        // draw_entry set: "perdu" with 1 passes, "perdu" with 0 does not, and "erreur" is refused
        // in both cases.
        if (result.outcome != "gagne" && !(result.outcome == "perdu" && play.integer(0, 2) != 0)) {
            result.status = RegistrationStatus::NotEligible;
            return;
        }
        // Spent only if nobody spent it since it was read: a server process sharing the
        // database may be registering the same token at this moment.
        if (session
                .run("UPDATE plays SET used = 1 WHERE id = $1 AND used = 0 RETURNING id", {playId})
                .empty()) {
            // The earlier read saw used = 0, but the conditional update matched no row, so another
            // request spent the token in between. The answer is the same as for a token found
            // already spent.
            result.status = RegistrationStatus::AlreadyUsed;
            return;
        }
        const GameRegistration& f = registration.fields;
        // Runs in the same write as the update that spends the token: if this insert fails, the
        // token is not left spent without a registration.
        session.run(
            "INSERT INTO registrations(play_id, created_at, marker_uid, app_name, device_id, email,"
            " nom, prenom, societe, telephone, datenaissance, ok_optin, extra_name, extra_value)"
            " VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)",
            {playId, now, registration.markerUid, registration.appName, registration.deviceId,
             f.email, f.nom, f.prenom, f.societe, f.telephone, f.datenaissance, f.okOptin,
             f.extraName, f.extraValue});
        result.status = RegistrationStatus::Registered;
    });
    return result;
}

// Returns the id the database gave the new row. The image size is stored in its own column beside
// the image, which lets readReport list sizes without fetching the PNG data.
std::int64_t Database::storeScreenshot(const ScreenshotRecord& screenshot) {
    std::int64_t id = 0;
    const std::string now = utcNow();
    backend_->write([&](SqlSession& session) {
        id = session
                 .run(
                     "INSERT INTO screenshots(created_at, udid, interface, frame_count, width,"
                     " height, bytes, png) VALUES($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                     {now, screenshot.udid, screenshot.interfaceName, screenshot.frameCount,
                      std::int64_t{screenshot.width}, std::int64_t{screenshot.height},
                      static_cast<std::int64_t>(screenshot.png.size()), SqlBlob{screenshot.png}})
                 .integer(0, 0);
    });
    return id;
}

ReportData Database::readReport() {
    ReportData report;
    // A database opened read-only may predate the content's flag.
    const std::string invalid =
        backend_->hasColumn("stats_contents", "duration_invalid") ? "duration_invalid" : "0";
    // One read call covers the five queries, so the sections of the report describe the same state
    // even while other requests are writing.
    backend_->read([&](SqlSession& session) {
        // A duration goes either into the sum or into the invalid count. NULL needs its own test
        // in the count, because NOT of a NULL condition is NULL and the filter would drop the row.
        // COALESCE turns the NULL that SUM gives for a marker without a valid duration into 0.
        const SqlRows markers = session.run(
            "SELECT marker_id, COUNT(*), COUNT(*) FILTER (WHERE closed_status IN ('30', '32')),"
            " COALESCE(SUM(CASE WHEN " +
            validDuration("duration_seconds") +
            " THEN duration_seconds END), 0),"
            " COUNT(*) FILTER (WHERE duration_seconds IS NULL OR NOT " +
            validDuration("duration_seconds") +
            ") FROM stats_documents GROUP BY marker_id ORDER BY marker_id");
        for (std::size_t r = 0; r < markers.size(); ++r) {
            // The braces fill the row by position, so the order of the SELECT list, these column
            // numbers and the fields of the row type must change together. The same holds for the
            // contents, plays and screenshots below.
            report.markers.push_back({markers.text(r, 0), markers.integer(r, 1),
                                      markers.integer(r, 2), markers.integer(r, 3),
                                      markers.integer(r, 4)});
        }
        // When the flag column is absent, its name is replaced by the literal 0. The conditions
        // then read "0 = 0 AND ..." and "0 != 0 OR NOT ...", so the range check alone decides.
        // With the column, a row flagged 1 is counted as invalid although its stored 0 seconds
        // lies in the range.
        const SqlRows contents = session.run(
            "SELECT marker_id, content_id, SUM(is_played), SUM(is_paused), SUM(is_fullscreen),"
            " SUM(is_muted), COALESCE(SUM(CASE WHEN " +
            invalid + " = 0 AND " + validDuration("seconds") +
            " THEN seconds END), 0), COUNT(*) FILTER (WHERE " + invalid + " != 0 OR NOT " +
            validDuration("seconds") +
            ") FROM stats_contents GROUP BY marker_id, content_id ORDER BY marker_id, content_id");
        for (std::size_t r = 0; r < contents.size(); ++r) {
            report.contents.push_back({contents.text(r, 0), contents.text(r, 1),
                                       contents.integer(r, 2), contents.integer(r, 3),
                                       contents.integer(r, 4), contents.integer(r, 5),
                                       contents.integer(r, 6), contents.integer(r, 7)});
        }
        // registerParticipant sets used to 1 when it spends a token, so SUM(used) is the number of
        // plays in the group whose token led to a registration.
        const SqlRows plays = session.run(
            "SELECT marker_uid, layer_id, COUNT(*), COUNT(*) FILTER (WHERE outcome = 'gagne'),"
            " COUNT(*) FILTER (WHERE outcome = 'perdu'), COUNT(*) FILTER (WHERE outcome ="
            " 'erreur'), SUM(used) FROM plays GROUP BY marker_uid, layer_id"
            " ORDER BY marker_uid, layer_id");
        for (std::size_t r = 0; r < plays.size(); ++r) {
            report.plays.push_back({plays.text(r, 0), plays.text(r, 1), plays.integer(r, 2),
                                    plays.integer(r, 3), plays.integer(r, 4), plays.integer(r, 5),
                                    plays.integer(r, 6)});
        }
        // The outcome lives on the play, not on the registration, hence the join. Ordering by the
        // registration's id keeps the order of the rows stable from one report to the next.
        const SqlRows registrations = session.run(
            "SELECT r.created_at, r.marker_uid, p.outcome, r.email, r.nom, r.prenom, r.societe,"
            " r.telephone, r.datenaissance, r.ok_optin, r.extra_name, r.extra_value"
            " FROM registrations r JOIN plays p ON p.id = r.play_id ORDER BY r.id");
        for (std::size_t r = 0; r < registrations.size(); ++r) {
            RegistrationRow row;
            row.createdAt = registrations.text(r, 0);
            row.markerUid = registrations.text(r, 1);
            row.outcome = registrations.text(r, 2);
            row.email = registrations.text(r, 3);
            row.nom = registrations.text(r, 4);
            row.prenom = registrations.text(r, 5);
            row.societe = registrations.text(r, 6);
            row.telephone = registrations.text(r, 7);
            row.datenaissance = registrations.text(r, 8);
            row.okOptin = registrations.text(r, 9);
            row.extraName = registrations.text(r, 10);
            row.extraValue = registrations.text(r, 11);
            report.registrations.push_back(std::move(row));
        }
        // Reads the stored size but leaves out the png column, so the report does not load the
        // images into memory.
        const SqlRows screenshots = session.run(
            "SELECT id, created_at, udid, interface, frame_count, width, height, bytes"
            " FROM screenshots ORDER BY id");
        for (std::size_t r = 0; r < screenshots.size(); ++r) {
            report.screenshots.push_back({screenshots.integer(r, 0), screenshots.text(r, 1),
                                          screenshots.text(r, 2), screenshots.text(r, 3),
                                          screenshots.integer(r, 4), screenshots.integer(r, 5),
                                          screenshots.integer(r, 6), screenshots.integer(r, 7)});
        }
    });
    return report;
}

}  // namespace korvel::server
