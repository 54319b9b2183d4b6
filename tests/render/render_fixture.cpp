/*
 * Defines the static context pointer declared by the render fixture, initially null.
 */
#include "render/render_fixture.h"

namespace korvel::testing {

EglHeadlessContext* RenderTest::context_ = nullptr;

}  // namespace korvel::testing
