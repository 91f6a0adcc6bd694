// The drag source on its own, without the shell widgets (which start OLE
// too): a first drag finds OLE up from the program's start.
#include <gtest/gtest.h>

#include "app/widgets/dragdrop.h"
#include "support/oleup.h"

namespace bramble {
namespace {

TEST(DragSource, OleIsUpFromTheStartBeforeTheFirstDrag) {
    test::ExpectOleUp();
    TDragFilesSrc source(nullptr);
    EXPECT_EQ(source.Execute(), 0);  // nothing to drag
}

}  // namespace
}  // namespace bramble
