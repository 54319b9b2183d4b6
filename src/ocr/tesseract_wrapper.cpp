/*
 * Runs one Tesseract instance through its C API, from loading a language to returning the words
 * worth keeping. Init creates the handle and leaves a text in _errorMsg on failure. Recognize
 * flips the picture's rows, runs the engine, then passes text, confidences and boxes to
 * confidentWords and draws the kept frames back into the same texture with DrawLines. Without a
 * handle Recognize returns nothing, so Init comes first; Close returns the object to that state.
 */
#include "ocr/tesseract_wrapper.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/capi.h>

#include "engine/core/log.h"
#include "engine/render/texture2d.h"
#include "ocr/confident_words.h"

namespace korvel {

namespace {

// An empty text counts as blank too, since all_of holds for an empty range; taking unsigned char
// keeps the argument within what isspace accepts.
bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

// The engine's word confidences, ended by -1 in its array; a missing array holds none.
std::vector<int> readConfidences(TessBaseAPI* handle) {
    std::vector<int> confidences;
    int* array = TessBaseAPIAllWordConfidences(handle);
    if (!array)
        return confidences;
    for (const int* c = array; *c != -1; ++c)
        confidences.push_back(*c);
    TessDeleteIntArray(array);
    return confidences;
}

std::vector<WordBox> readBoxes(TessBaseAPI* handle) {
    std::vector<WordBox> boxes;
    Boxa* boxa = TessBaseAPIGetWords(handle, nullptr);
    if (!boxa)
        return boxes;
    const int n = boxaGetCount(boxa);
    for (int i = 0; i < n; ++i) {
        WordBox box;
        if (boxaGetBoxGeometry(boxa, i, &box.x, &box.y, &box.w, &box.h) == 0)
            boxes.push_back(box);
    }
    boxaDestroy(&boxa);
    return boxes;
}

}  // namespace

bool TesseractWrapper::Init(const std::string& lang, const std::string& dataPath) {
    try {
        // A repeated Init starts over: overwriting the old handle without closing it would leak
        // the engine.
        if (_tessHandle)
            Close();
        _tessHandle = TessBaseAPICreate();
        if (!_tessHandle) {
            _errorMsg = "TessAPICreate failed";
            return false;
        }
        if (blank(dataPath)) {
            _errorMsg = "Invalid DataPath";
            return false;
        }
        const int code = TessBaseAPIInit3(_tessHandle, dataPath.c_str(), lang.c_str());
        if (code == 0)
            return true;
        // Closing resets the handle, so hasInstance() turns false, which is how TesseractDriver
        // tells a failed load from a ready engine.
        Close();
        _errorMsg = "TessAPIInit failed. Output: " + std::to_string(code);
        return false;
    } catch (const std::exception& error) {
        _errorMsg = std::string(typeid(error).name()) + ": " + error.what() + " -- " + error.what();
        return false;
    }
}

std::optional<std::string> TesseractWrapper::Recognize(const std::shared_ptr<Texture2D>& texture) {
    if (!_tessHandle || !texture)
        return std::nullopt;
    _highlightedTexture = texture;
    const int w = texture->width();
    const int h = texture->height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    // The engine reads rows top first; the picture keeps them bottom first. The rows go into a
    // buffer kept from one recognition to the next: a fresh one each time costs more than the
    // copy, in page faults and in the cache the engine then misses.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    // Four bytes a pixel and no padding: a 640x480 picture takes 2560 bytes a row, 1228800 in all.
    _topFirstRows.resize(rowBytes * h);
    const auto pixels = texture->rawData();
    for (int row = 0; row < h; ++row) {
        // With h = 3, row 0 lands at offset 2 * rowBytes, row 1 stays in the middle and row 2
        // comes first.
        std::memcpy(&_topFirstRows[static_cast<std::size_t>(h - 1 - row) * rowBytes],
                    &pixels[static_cast<std::size_t>(row) * rowBytes], rowBytes);
    }
    TessBaseAPISetImage(_tessHandle, _topFirstRows.data(), w, h, 4, static_cast<int>(rowBytes));
    if (TessBaseAPIRecognize(_tessHandle, nullptr) != 0) {
        TessBaseAPIClear(_tessHandle);
        return std::nullopt;
    }
    const std::vector<int> confidences = readConfidences(_tessHandle);
    const std::vector<WordBox> boxes = readBoxes(_tessHandle);
    char* text = TessBaseAPIGetUTF8Text(_tessHandle);
    if (!text) {
        TessBaseAPIClear(_tessHandle);
        return std::nullopt;
    }
    const std::string utf8 = text;
    // Clear drops the results and the image but keeps the loaded language, so the next picture
    // needs no new Init. Confidences and boxes must be read before it; the text is a separate
    // allocation, freed next.
    TessBaseAPIClear(_tessHandle);
    TessDeleteText(text);

    const ConfidentWords kept = confidentWords(utf8, confidences, boxes, MinimumConfidence);
    // Boxes measure y from the top, the texture from the bottom: with h = 100, a box at y = 10
    // that is 20 high gets its lower edge at 100 - (10 + 20) = 70.
    for (const WordBox& box : kept.frames) {
        DrawLines(*texture,
                  Rect(static_cast<float>(box.x), static_cast<float>(h - (box.y + box.h)),
                       static_cast<float>(box.w), static_cast<float>(box.h)),
                  Color(0, 1, 0, 1), 3);
    }
    for (const std::string& line : kept.logLines)
        log::info(line);
    return kept.text;
}

std::string TesseractWrapper::Version() const {
    const char* version = TessVersion();
    return version ? version : "";
}

void TesseractWrapper::Close() {
    if (!_tessHandle)
        return;
    TessBaseAPIEnd(_tessHandle);
    TessBaseAPIDelete(_tessHandle);
    _tessHandle = nullptr;
    _topFirstRows = {};
}

void TesseractWrapper::DrawLines(Texture2D& texture, const Rect& boundingRect, Color color,
                                 int thickness) {
    const int x0 = static_cast<int>(boundingRect.x);
    const int x1 = static_cast<int>(boundingRect.x + boundingRect.width);
    const int y0 = static_cast<int>(boundingRect.y);
    const int y1 = static_cast<int>(boundingRect.y + boundingRect.height);
    const int w = texture.width();
    const int h = texture.height();
    auto set = [&](int x, int y) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            texture.setPixel(x, y, color);
    };
    // Both ends are included and the lines grow inward: y0 = 70, y1 = 90 and thickness 3 fill rows
    // 70 to 72 and 88 to 90.
    for (int x = x0; x <= x1; ++x) {
        for (int j = 0; j < thickness; ++j) {
            set(x, y0 + j);
            set(x, y1 - j);
        }
    }
    for (int y = y0; y <= y1; ++y) {
        for (int j = 0; j < thickness; ++j) {
            set(x0 + j, y);
            set(x1 - j, y);
        }
    }
    texture.apply();
}

}  // namespace korvel
