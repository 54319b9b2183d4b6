/*
 * Parses a form body in one forward pass, from delimiter to delimiter. The boundary comes from the
 * Content-Type value, through the same parameter reader that later handles each part's
 * Content-Disposition. For each part the header block is cut out and interpreted, then the data is
 * taken as a view up to the next delimiter, so the body must outlive the returned form. The first
 * problem found stops the parse with a message in error and no form.
 */
#include "core/multipart_form.h"

#include <algorithm>
#include <cctype>

#include "core/text_pieces.h"

namespace korvel::server {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Splits a header value into "key=value" parameters after its first ";", honouring quoted
// strings with backslash escapes.
struct Parameter {
    std::string key;
    std::string value;
};

// A value without ";" gives an empty list, and nullopt means bad syntax. For example, form-data;
// name="a;b"; filename=x.png gives name with a;b and filename with x.png. Keys are lowered, values
// keep their case.
std::optional<std::vector<Parameter>> parameters(std::string_view text) {
    std::vector<Parameter> out;
    std::size_t i = text.find(';');
    while (i != std::string_view::npos && i < text.size()) {
        ++i;  // past ';'
        const std::size_t equals = text.find('=', i);
        // Blanks after a final ";" are tolerated, but other text without "=" makes the whole value
        // invalid.
        if (equals == std::string_view::npos) {
            if (!trimBlanks(text.substr(i)).empty())
                return std::nullopt;
            break;
        }
        Parameter parameter{lower(trimBlanks(text.substr(i, equals - i))), {}};
        std::size_t j = equals + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        if (j < text.size() && text[j] == '"') {
            ++j;
            bool closed = false;
            while (j < text.size()) {
                const char c = text[j++];
                // A backslash takes the next character literally, so an escaped quote does not end
                // the string. A backslash at the very end is kept as text, and the missing closing
                // quote then fails the value.
                if (c == '\\' && j < text.size()) {
                    parameter.value.push_back(text[j++]);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    parameter.value.push_back(c);
                }
            }
            if (!closed)
                return std::nullopt;
            // Only blanks may stand between the closing quote and the next ";".
            while (j < text.size() && text[j] != ';') {
                if (text[j] != ' ' && text[j] != '\t')
                    return std::nullopt;
                ++j;
            }
        } else {
            // With no further ";" find returns npos, which min turns into the end of the text.
            const std::size_t end = std::min(text.find(';', j), text.size());
            parameter.value = std::string(trimBlanks(text.substr(j, end - j)));
            j = end;
        }
        if (parameter.key.empty())
            return std::nullopt;
        out.push_back(std::move(parameter));
        // In both branches j now stands on a ";" or at the end. The loop expects i on the ";"
        // because it steps over it first.
        i = j < text.size() ? j : std::string_view::npos;
    }
    return out;
}

// The result points into list and is valid only as long as that list is. When a key is repeated,
// the first one wins.
const Parameter* findParameter(const std::vector<Parameter>& list, std::string_view key) {
    for (const auto& parameter : list) {
        if (parameter.key == key)
            return &parameter;
    }
    return nullptr;
}

// Takes the header lines without the blank line that ends them. Content-Disposition is required
// and Content-Type optional; other headers only need a colon and are otherwise ignored.
bool parsePartHeaders(std::string_view block, FormPart& part, MultipartError& error) {
    bool haveDisposition = false;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find("\r\n", start);
        if (end == std::string_view::npos)
            end = block.size();
        const std::string_view line = block.substr(start, end - start);
        // After the last line this lands beyond the block's size, which ends the loop.
        start = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error.message = "malformed part header";
            return false;
        }
        const std::string name = lower(trimBlanks(line.substr(0, colon)));
        const std::string_view value = trimBlanks(line.substr(colon + 1));
        if (name == "content-disposition") {
            if (lower(trimBlanks(value.substr(0, value.find(';')))) != "form-data") {
                error.message = "part is not form-data";
                return false;
            }
            auto list = parameters(value);
            if (!list) {
                error.message = "malformed Content-Disposition";
                return false;
            }
            const Parameter* partName = findParameter(*list, "name");
            if (partName == nullptr) {
                error.message = "part without a name";
                return false;
            }
            part.name = partName->value;
            // Left unset when absent, so a part with an empty filename can still be told from one
            // without.
            if (const Parameter* filename = findParameter(*list, "filename")) {
                part.filename = filename->value;
            }
            haveDisposition = true;
        } else if (name == "content-type") {
            part.contentType = std::string(value);
        }
    }
    if (!haveDisposition) {
        error.message = "part without Content-Disposition";
        return false;
    }
    return true;
}

}  // namespace

const FormPart* MultipartForm::find(std::string_view name) const {
    for (const auto& part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

std::optional<std::string> multipartBoundary(std::string_view contentType) {
    // The media type is compared without regard to case, while the boundary value is returned
    // exactly as written, since it has to match the body byte for byte.
    if (lower(trimBlanks(contentType.substr(0, contentType.find(';')))) != "multipart/form-data") {
        return std::nullopt;
    }
    auto list = parameters(contentType);
    if (!list)
        return std::nullopt;
    const Parameter* boundary = findParameter(*list, "boundary");
    // RFC 2046: 1 to 70 characters.
    if (boundary == nullptr || boundary->value.empty() || boundary->value.size() > 70) {
        return std::nullopt;
    }
    return boundary->value;
}

std::optional<MultipartForm> MultipartParser::parse(std::string_view contentType,
                                                    std::string_view body, MultipartError& error) {
    const auto boundary = multipartBoundary(contentType);
    if (!boundary) {
        error.message = "not multipart/form-data with a boundary";
        return std::nullopt;
    }
    const std::string first = "--" + *boundary;
    // The line break before a boundary counts as part of the delimiter, not of the data. For
    // boundary X, the bytes "abc\r\n--X" close a part whose data is "abc".
    const std::string delimiter = "\r\n--" + *boundary;

    // The first delimiter may follow a preamble; it then needs a line break before it.
    std::size_t position;
    if (body.starts_with(first)) {
        position = first.size();
    } else {
        position = body.find(delimiter);
        if (position == std::string_view::npos) {
            error.message = "no boundary in body";
            return std::nullopt;
        }
        position += delimiter.size();
    }

    MultipartForm form;
    while (true) {
        // After a delimiter: "--" closes the body, otherwise optional blanks then CRLF.
        if (body.substr(position).starts_with("--"))
            return form;
        while (position < body.size() && (body[position] == ' ' || body[position] == '\t')) {
            ++position;
        }
        // This also rejects a line that merely begins with the boundary: with boundary X, "--Xyz"
        // leaves "yz" here.
        if (!body.substr(position).starts_with("\r\n")) {
            error.message = "malformed boundary line";
            return std::nullopt;
        }
        position += 2;
        // Tested after the closing "--" check, so a body with exactly kMaxParts parts is accepted
        // and one more delimiter line fails.
        if (form.parts.size() == kMaxParts) {
            error.message = "too many parts";
            return std::nullopt;
        }

        // Without this check the search below would skip the part's own blank line and take a
        // later one, inside its data, as the end of the headers.
        if (body.substr(position).starts_with("\r\n")) {
            error.message = "part without headers";
            return std::nullopt;
        }
        FormPart part;
        const std::size_t headersEnd = body.find("\r\n\r\n", position);
        // The size is counted without the blank line, so exactly kMaxHeaderBytes bytes still pass.
        if (headersEnd == std::string_view::npos || headersEnd - position > kMaxHeaderBytes) {
            error.message = "unterminated or oversized part headers";
            return std::nullopt;
        }
        if (!parsePartHeaders(body.substr(position, headersEnd - position), part, error)) {
            return std::nullopt;
        }
        const std::size_t dataStart = headersEnd + 4;
        // For an empty part the delimiter is found right at dataStart, which gives data of length
        // zero.
        const std::size_t dataEnd = body.find(delimiter, dataStart);
        if (dataEnd == std::string_view::npos) {
            error.message = "part not closed by a boundary";
            return std::nullopt;
        }
        part.data = body.substr(dataStart, dataEnd - dataStart);
        form.parts.push_back(std::move(part));
        // Now just past the delimiter, where the top of the loop expects to find "--" or the end
        // of the line.
        position = dataEnd + delimiter.size();
    }
}

}  // namespace korvel::server
