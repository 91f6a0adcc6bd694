// Unshrink: the decoder of ZIP method 1 (dynamic LZW with partial clearing).
#pragma once

#include "engine/codecs/zipmethod.h"

namespace bramble {

// Decodes until Out's expected size is reached. Unknown control codes,
// codes widened past 13 bits and strings through freed codes raise kBadBlock;
// a string longer than the table raises kStackOverflow.
void Unshrink(TZipInput& In, TZipOutput& Out);

}  // namespace bramble
