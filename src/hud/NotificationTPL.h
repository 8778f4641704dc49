#pragma once
// The overlay's notification card: its picture and its two lines. No behaviour of its own;
// GlobalCanvas fills and animates it.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class Image;
class Text;

class NotificationTPL : public Component {
public:
    Ref<Image> mainImage;   ///< the card's picture
    Ref<Text> topText;      ///< upper line
    Ref<Text> bottomText;   ///< lower line
};

}  // namespace cy
