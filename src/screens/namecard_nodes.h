#pragma once

namespace korvel {

class ContentManager2;
class Node;

// The business-card reader's widget template and what it shows while it works: the text read
// and the camera, card and OCR pictures, on `canvas`.
void buildNamecardNodes(Node& canvas, ContentManager2& manager);

}  // namespace korvel
