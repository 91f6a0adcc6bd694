// The worker thread's end handled on the window thread, and the custom
// sorts of the tree and the list keeping their models and the controls in
// one order.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "ui/comctrls.h"
#include "ui/forms.h"
#include "ui/thread.h"
#include "ui_support.h"

namespace bramble {
namespace {

// The worker is created suspended and waits for Go before ending with return value 7. It can also
// record, through Synchronize, which thread ran its synchronized call.
class Worker : public TThread {
public:
    explicit Worker(bool Sync) : TThread(true), sync_(Sync) {}
    // Terminated is set before Start and WaitFor, so Execute's wait on Go ends at once and WaitFor
    // returns even for a held worker.
    ~Worker() override {
        Terminate();
        Start();
        WaitFor();
    }
    std::atomic<DWORD> SyncThread{0};
    std::atomic<bool> Go{true};

protected:
    void Execute() override {
        while (!Go && !Terminated()) Sleep(1);
        // Synchronize hands the lambda to the window thread, which the test checks against its own
        // id.
        if (sync_) Synchronize([this] { SyncThread = GetCurrentThreadId(); });
        ReturnValue = 7;
    }

private:
    bool sync_;
};

// The second part repeats twenty times so that new threads have many chances to reuse a freed
// worker's place.
TEST(Thread, EndIsHandledOnTheWindowThreadAndNeverForAGoneThread) {
    const DWORD gui = GetCurrentThreadId();
    // Ends and frees itself; its end and Synchronize run on this thread.
    {
        auto* w = new Worker(true);
        DWORD endThread = 0;
        bool ended = false;
        // With FreeOnTerminate the worker frees itself, and the test never deletes it.
        w->FreeOnTerminate = true;
        w->OnTerminate = [&](TObject*) {
            endThread = GetCurrentThreadId();
            ended = true;
        };
        w->Start();
        test::PumpUntil([&] { return ended; });
        ASSERT_TRUE(ended);
        EXPECT_EQ(endThread, gui);
    }
    // Deleted before its end message ran: the message finds nothing, even
    // when a new thread sits where the old one was.
    for (int round = 0; round < 20; ++round) {
        bool called = false;
        auto* w = new Worker(false);
        w->OnTerminate = [&](TObject*) { called = true; };
        w->Start();
        // WaitFor gives back the ReturnValue set in Execute.
        EXPECT_EQ(w->WaitFor(), 7);
        // The worker is deleted before any pump, so its end message is still queued.
        delete w;
        auto* next = new Worker(false);
        next->Go = false;  // still running when the old message arrives
        next->Start();
        // These pumps deliver the old end message while next is held running on Go.
        test::Pump(3);
        EXPECT_FALSE(called);
        EXPECT_FALSE(next->Finished());
        // The destructor sets Terminated, which releases next from its wait on Go.
        delete next;
    }
}

TEST(TreeView, CustomSortOrdersNodesAndControlAlike) {
    TForm* f = new TForm(nullptr);
    f->AfterConstruction();
    auto* tv = new TTreeView(f);
    tv->SetParent(f);
    f->Show();
    TTreeNode* root = tv->Items().Add(nullptr, "root");
    for (const char* s : {"pear", "apple", "fig", "banana"}) tv->Items().AddChild(root, s);
    // The comparison returns the sign of the text comparison, which sorts the children
    // alphabetically.
    root->CustomSort([](TTreeNode* a, TTreeNode* b) { return a->Text().compare(b->Text()); });
    std::vector<std::string> nodes, shown;
    for (int i = 0; i < root->Count(); ++i) nodes.push_back(root->Item(i)->Text());
    // The control's children are walked with TVGN_CHILD and then TVGN_NEXT, so shown lists the
    // order the window holds.
    auto id = reinterpret_cast<HTREEITEM>(
        SendMessageA(tv->Handle(), TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root->ItemId())));
    for (; id; id = reinterpret_cast<HTREEITEM>(
                   SendMessageA(tv->Handle(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(id)))) {
        char buf[32] = {};
        TVITEMA it{};
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = id;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessageA(tv->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        shown.push_back(buf);
    }
    EXPECT_EQ(nodes, (std::vector<std::string>{"apple", "banana", "fig", "pear"}));
    EXPECT_EQ(shown, nodes);
    TCustomForm::Free(f);
}

TEST(ListView, CustomSortHandsItsParameterToEachComparison) {
    TForm* f = new TForm(nullptr);
    f->AfterConstruction();
    auto* lv = new TListView(f);
    lv->SetParent(f);
    lv->SetViewStyle(vsReport);
    lv->Columns().Add()->SetCaption("Name");
    f->Show();
    for (const char* s : {"b", "c", "a"}) lv->Items().Add()->SetCaption(s);
    // Pass 0 sorts ascending, and pass 1 negates every comparison to sort descending.
    for (LPARAM reverse : {0, 1}) {
        std::vector<LPARAM> seen;
        EXPECT_TRUE(lv->CustomSort(
            [&](TListItem* a, TListItem* b, LPARAM p) {
                seen.push_back(p);
                const int r = a->Caption().compare(b->Caption());
                return p ? -r : r;
            },
            reverse));
        std::vector<std::string> order;
        for (int i = 0; i < lv->Items().Count(); ++i) order.push_back(lv->Items().Item(i)->Caption());
        EXPECT_EQ(order, reverse ? (std::vector<std::string>{"c", "b", "a"}) : (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_FALSE(seen.empty());
        // Every comparison must have received the parameter given to CustomSort.
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](LPARAM p) { return p == reverse; }));
    }
    EXPECT_FALSE(lv->OnCompare);  // the caller's own handler is back
    TCustomForm::Free(f);
}

}  // namespace
}  // namespace bramble
