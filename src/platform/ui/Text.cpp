/*
 * Describes a label to the renderer and registers it for content files. FillDrawItem copies the
 * string, size and alignment into the draw item and marks it as text, leaving image settings such
 * as the sprite untouched.
 */
#include "platform/ui/Text.h"

namespace cy {

void Text::FillDrawItem(UiDrawItem& item) const {
    item.kind = UiDrawKind::Text;
    item.text = text;
    item.fontSize = fontSize;  // the walk multiplies in the scale on screen
    item.alignment = alignment;
}

namespace {
// Runs during static initialisation, for its side effect. The names listed are the spellings that
// stand for each alignment in content.
const bool registered = [] {
    RegisterEnum<TextAnchor>({{"UpperLeft", TextAnchor::UpperLeft},
                              {"UpperCenter", TextAnchor::UpperCenter},
                              {"UpperRight", TextAnchor::UpperRight},
                              {"MiddleLeft", TextAnchor::MiddleLeft},
                              {"MiddleCenter", TextAnchor::MiddleCenter},
                              {"MiddleRight", TextAnchor::MiddleRight},
                              {"LowerLeft", TextAnchor::LowerLeft},
                              {"LowerCenter", TextAnchor::LowerCenter},
                              {"LowerRight", TextAnchor::LowerRight}});
    ComponentType<Text> type("Text");
    AddGraphicFields(type)
        .Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment);
    return true;
}();
}  // namespace

}  // namespace cy
