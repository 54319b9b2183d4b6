#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/rect.h"

namespace tesseract {
class TessBaseAPI;
}

namespace korvel {

class Texture2D;

// One instance of the Tesseract engine through its C API: initialisation, recognition of an
// RGBA picture, and the green frames of the words it keeps. Destroying it closes the instance.
class TesseractWrapper {
  public:
    static constexpr const char* TesseractDllName = "libtesseract.so";
    static constexpr int MinimumConfidence = 60;

    TesseractWrapper() = default;
    TesseractWrapper(const TesseractWrapper&) = delete;
    TesseractWrapper& operator=(const TesseractWrapper&) = delete;
    ~TesseractWrapper() { Close(); }

    // Creates the instance and loads `lang` from `dataPath`; on failure GetErrorMessage says why.
    bool Init(const std::string& lang, const std::string& dataPath);
    // The confident words of `texture`, each followed by a space, with their frames drawn on it;
    // nothing without an instance or when recognition fails.
    std::optional<std::string> Recognize(const std::shared_ptr<Texture2D>& texture);
    std::string Version() const;
    const std::optional<std::string>& GetErrorMessage() const { return _errorMsg; }
    // The picture of the last recognition, while someone else keeps it alive.
    std::shared_ptr<Texture2D> GetHighlightedTexture() const { return _highlightedTexture.lock(); }
    void Close();
    bool hasInstance() const { return _tessHandle != nullptr; }

    // The outline of `boundingRect` (bottom-up rows), `thickness` pixels wide inside it; pixels
    // outside the picture are skipped.
    static void DrawLines(Texture2D& texture, const Rect& boundingRect, Color color, int thickness);

  private:
    tesseract::TessBaseAPI* _tessHandle = nullptr;
    std::weak_ptr<Texture2D> _highlightedTexture;
    std::optional<std::string> _errorMsg;
    // The last picture's rows, top first, as the engine reads them.
    std::vector<unsigned char> _topFirstRows;
};

}  // namespace korvel
