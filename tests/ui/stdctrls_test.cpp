/*
 * Tests for standard controls and what their windows hold: owner-drawn combo boxes keep real row
 * text, memos and rich edits keep every added line with a raised text limit, and a progress bar's
 * reported position matches the window's through range changes. Each case builds a form, shows it
 * and reads the control back through its window messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "ui/comctrls.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"
#include "ui_support.h"

namespace bramble {
namespace {

TEST(ComboBox, OwnerDrawnRowsKeepTheirTextForTheSelectionAndForTyping) {
    // Both owner-draw styles must store each row's text in the window, both for rows added before
    // the window exists and for rows added after.
    for (TComboBoxStyle style : {csOwnerDrawFixed, csOwnerDrawVariable}) {
        SCOPED_TRACE(style);
        auto* form = new TForm(nullptr);
        form->AfterConstruction();
        auto* combo = new TComboBox(form);
        combo->SetStyle(style);
        combo->SetParent(form);
        for (const char* s : {"Alpha", "Bravo", "Charlie"}) combo->Items().Add(s);
        form->Show();
        test::Pump();
        combo->Items().Add("Delta");  // after the window exists
        HWND h = combo->Handle();
        ASSERT_EQ(SendMessageA(h, CB_GETCOUNT, 0, 0), 4);
        for (int i = 0; i < 4; ++i) {
            char text[32] = {};
            SendMessageA(h, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(text, combo->Items()[i]);
            // No address of a string long gone is kept as the row's data.
            EXPECT_EQ(SendMessageA(h, CB_GETITEMDATA, static_cast<WPARAM>(i), 0), 0) << i;
            // The loop stops at the first failing row so that one fault does not repeat four
            // times.
            if (::testing::Test::HasFailure()) break;
        }
        combo->SetItemIndex(1);
        EXPECT_EQ(combo->Text(), "Bravo");
        // Typing a letter selects the row that starts with it.
        SendMessageA(h, WM_CHAR, 'c', 1);
        EXPECT_EQ(combo->ItemIndex(), 2);
        EXPECT_EQ(combo->Text(), "Charlie");
        TCustomForm::Free(form);
    }
}

TEST(Memo, LinesAddedOneByOneAllStayAndCountAsLines) {
    struct Case {
        const char* what;
        bool rich;
        bool wrap;
    };
    for (const Case& c : {Case{"rich edit", true, false}, Case{"memo", false, false}, Case{"wrapping memo", false, true}}) {
        SCOPED_TRACE(c.what);
        auto* form = new TForm(nullptr);
        form->AfterConstruction();
        TCustomMemo* memo = c.rich ? static_cast<TCustomMemo*>(new TRichEdit(form)) : new TMemo(form);
        memo->SetWordWrap(c.wrap);
        memo->SetReadOnly(true);
        // This line is added before the control has a window and must survive its creation.
        memo->Lines().Add("kept from before the window");
        memo->SetParent(form);
        memo->SetBounds(0, 0, 300, 200);
        form->Show();
        test::Pump();
        // Far more than the control's own default of 32,767 characters.
        EXPECT_GE(static_cast<DWORD>(SendMessageA(memo->Handle(), EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
        // One line from before plus 1999 from the loop makes 2000. Because the loop starts at 1,
        // Lines[i] holds the number i, so index 1000 reads "01000".
        const int n = 2000;
        char line[64];
        for (int i = 1; i < n; ++i) {
            std::snprintf(line, sizeof line, "%05d tested OK  some\\folder\\file.txt", i);
            memo->Lines().Add(line);
        }
        ASSERT_EQ(memo->Lines().Count(), n);
        EXPECT_EQ(memo->Lines()[0], "kept from before the window");
        EXPECT_EQ(memo->Lines()[n - 1], line);
        EXPECT_EQ(memo->Lines()[1000], "01000 tested OK  some\\folder\\file.txt");
        // A text ending in a line break gets no empty line before the next.
        memo->SetText("a\r\nb\r\n");
        EXPECT_EQ(memo->Lines().Add("c"), 2);
        EXPECT_EQ(memo->Lines().Count(), 3);
        EXPECT_EQ(memo->Lines()[2], "c");
        memo->Lines().Clear();
        EXPECT_EQ(memo->Lines().Add("only"), 0);
        EXPECT_EQ(memo->Lines().Count(), 1);
        TCustomForm::Free(form);
    }
}

// The position is kept inside [min, max]. Tracing the steps: 70 stays 70; max 50 pulls it to 50;
// max 100 leaves 50; 70 sets 70; min 80 pushes it to 80; 10 is clamped to 80; min 0 leaves 80; and
// 0 sets 0.
TEST(ProgressBar, ThePositionReadIsTheWindowsThroughRangeChanges) {
    // A range change or a position ('n' min, 'x' max, 'p' position), then what the bar holds.
    const std::vector<std::tuple<char, int, int>> steps = {{'p', 70, 70}, {'x', 50, 50}, {'x', 100, 50}, {'p', 70, 70},
                                                           {'n', 80, 80}, {'p', 10, 80}, {'n', 0, 80},  {'p', 0, 0}};
    for (bool early : {true, false}) {
        auto* form = new TForm(nullptr);
        form->AfterConstruction();
        auto* bar = new TProgressBar(form);
        bar->SetParent(form);
        // Before the window exists: position 30, then min 40 pushes it to 40, and min 0 leaves it
        // there, so the shown bar reads 40.
        if (early) bar->SetPosition(30), bar->SetMin(40), bar->SetMin(0);  // before the window exists
        form->Show();
        EXPECT_EQ(bar->Position(), early ? 40 : 0);
        for (auto [what, value, want] : steps) {
            (bar->*(what == 'n' ? &TProgressBar::SetMin : what == 'x' ? &TProgressBar::SetMax : &TProgressBar::SetPosition))(value);
            EXPECT_EQ(bar->Position(), want) << early << what << value;
            EXPECT_EQ(SendMessageA(bar->Handle(), PBM_GETPOS, 0, 0), want) << early << what << value;
        }
        TCustomForm::Free(form);
    }
}

}  // namespace
}  // namespace bramble
