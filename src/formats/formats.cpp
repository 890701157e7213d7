/*
 * Builds the renderer a format calls for and hands its ownership to the caller.
 */
#include "formats/formats.h"

#include "formats/classic.h"
#include "formats/gnu.h"
#include "formats/sarif.h"

namespace nestcheck {

std::unique_ptr<Renderer> make_renderer(Format format, bool modern) {
    switch (format) {
    case FORMAT_GNU: return std::make_unique<GnuRenderer>();
    case FORMAT_SARIF: return std::make_unique<SarifRenderer>(modern);
    // Any other value falls back to the classic output.
    default: return std::make_unique<ClassicRenderer>();
    }
}

}  // namespace nestcheck
