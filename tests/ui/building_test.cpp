// The small pieces the program's forms and widgets share from the window
// layer: a property's store, a control made in code, a dialog's frame, the
// scroll toward an edge, and one interface's IUnknown.
#include <gtest/gtest.h>

#include <ole2.h>

#include <string>

#include "ui/classes.h"
#include "ui/comctrls.h"
#include "ui/comobj.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"
#include "ui_support.h"

namespace bramble {
namespace {

// Assign writes the new value and returns true only when it differs from the stored one. Given an
// equal value it returns false and the field keeps what it had. The int and std::string cases show
// it works for any type with equality.
TEST(Building, AssignSaysWhetherTheFieldChanged) {
    int field = 3;
    EXPECT_FALSE(Assign(field, 3));
    EXPECT_EQ(field, 3);
    EXPECT_TRUE(Assign(field, 4));
    EXPECT_EQ(field, 4);
    std::string text = "a";
    EXPECT_TRUE(Assign(text, std::string("b")));
    EXPECT_FALSE(Assign(text, std::string("b")));
}

TEST(Building, ADialogFrameAndItsControlsAreNamedPlacedAndCaptioned) {
    auto* form = new TForm(nullptr);
    form->AfterConstruction();
    // SetDialogFrame takes name, caption, position and a client width and height. The checks
    // expect it also to set a dialog border and the MS Sans Serif font, though neither is passed.
    SetDialogFrame(*form, "frmTry", "Try it", poScreenCenter, 300, 120);
    EXPECT_EQ(form->Name(), "frmTry");
    EXPECT_EQ(form->Caption(), "Try it");
    EXPECT_EQ(form->BorderStyle(), bsDialog);
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_EQ(form->Font().Name(), "MS Sans Serif");

    // NewControl takes the owner, then the parent, the name, an optional caption and left, top,
    // width, height. The group box is the check box's parent while the form stays its owner. That
    // is why FindComponent on the form still reaches controls placed inside the group.
    auto* group = NewControl<TGroupBox>(form, form, "Group", "&Group", 8, 8, 200, 80);
    auto* box = NewControl<TCheckBox>(form, group, "Box", "&Box", 8, 20, 100, 17);
    auto* edit = NewControl<TEdit>(form, form, "Edit", 8, 92, 150, 21);
    EXPECT_EQ(box->Owner(), form);
    EXPECT_EQ(box->Parent(), group);
    EXPECT_EQ(box->Name(), "Box");
    EXPECT_EQ(box->Caption(), "&Box");
    EXPECT_EQ(group->Caption(), "&Group");
    EXPECT_EQ(edit->Parent(), form);
    EXPECT_EQ(edit->Left(), 8);
    EXPECT_EQ(edit->Top(), 92);
    EXPECT_EQ(edit->Width(), 150);
    EXPECT_EQ(form->FindComponent("Edit"), edit);

    // The client size is checked only after Show and a pump, once the window exists and has been
    // laid out.
    form->Show();
    test::Pump();
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 120);
    delete form;
}

TEST(Building, APointNearAnEdgeScrollsTowardItAndOneInTheMiddleDoesNot) {
    auto* form = new TForm(nullptr);
    form->AfterConstruction();
    // A 200 by 100 list holding 60 rows and a 600-wide column overflows both ways, so there is
    // room to scroll vertically and horizontally.
    form->SetClientSize(300, 200);
    auto* list = new TListView(form);
    list->SetParent(form);
    list->SetBounds(0, 0, 200, 100);
    list->SetViewStyle(vsReport);
    list->Columns().Add()->SetWidth(600);
    for (int i = 0; i < 60; ++i) list->Items().Add()->SetCaption("Row " + std::to_string(i));
    form->Show();
    test::Pump();
    HWND h = list->Handle();
    auto top = [h] { return static_cast<int>(SendMessageA(h, LVM_GETTOPINDEX, 0, 0)); };
    auto left = [h] { return GetScrollPos(h, SB_HORZ); };

    // The point (100, 50) is the list's centre, away from every edge, so neither the top row nor
    // the horizontal position moves.
    ScrollTowardEdge(*list, 100, 50);
    test::Pump();
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(left(), 0);

    // Near the bottom and the right edge, inside the scroll bars.
    ScrollTowardEdge(*list, 200 - 20, 100 - 20);
    test::Pump();
    EXPECT_GT(top(), 0);
    EXPECT_GT(left(), 0);
    const int down = top();
    // Starting from the scrolled-down position, a point one pixel from the top-left corner must
    // scroll back up, so the top index drops below the remembered value.
    ScrollTowardEdge(*list, 1, 1);
    test::Pump();
    EXPECT_LT(top(), down);

    // No window, nothing to scroll and no window made for it.
    auto* bare = new TListView(form);
    // This list has no parent and no window. The call must not create a window just to scroll it.
    ScrollTowardEdge(*bare, 0, 0);
    EXPECT_FALSE(bare->HandleAllocated());
    delete form;
}

// TComObject supplies the reference count and QueryInterface for IDropSource. The destructor sets
// the caller's flag, so the test can see exactly which Release deletes the object.
class TCounted final : public TComObject<TCounted, IDropSource, IID_IDropSource> {
public:
    explicit TCounted(bool& Freed) : freed_(Freed) {}
    ~TCounted() { freed_ = true; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return S_OK; }

private:
    bool& freed_;
};

// The reference count runs AddRef 1, then 2 and 3 after the two successful queries. The failed
// query and the null out-pointer query add nothing, and the failed one clears the out pointer. The
// releases then report 2, 1 and 0, and only the last frees the object.
TEST(Building, AComObjectAnswersItsInterfaceAndGoesWithItsLastRelease) {
    bool freed = false;
    auto* o = new TCounted(freed);
    EXPECT_EQ(o->AddRef(), 1u);
    IDropSource* source = nullptr;
    ASSERT_EQ(o->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&source)), S_OK);
    EXPECT_EQ(source, static_cast<IDropSource*>(o));
    IUnknown* unknown = nullptr;
    ASSERT_EQ(o->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(o->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(o->QueryInterface(IID_IDropSource, nullptr), E_POINTER);
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(source->Release(), 1u);
    EXPECT_FALSE(freed);
    EXPECT_EQ(o->Release(), 0u);
    EXPECT_TRUE(freed);
}

}  // namespace
}  // namespace bramble
