/*
 * Checks the framework's runtime class records and its GDI wrappers. Two small classes, one
 * derived from the other, exercise ancestry tests and creation through a record. The GDI test then
 * makes a device context, bitmap and font in an inner block, so that their destructors have run
 * before it asks for handles still alive.
 */
#include <gtest/gtest.h>

#include "gdiplus/control.h"
#include "mfc/afxwin.h"

namespace {

class CShape : public CObject {
  DECLARE_DYNCREATE(CShape)
};
class CRound : public CShape {
  DECLARE_DYNCREATE(CRound)
};
IMPLEMENT_DYNCREATE(CShape, CObject)
IMPLEMENT_DYNCREATE(CRound, CShape)

TEST(MfcObjects, RunTimeClassesKnowTheirAncestry) {
  CRound round;
  struct Case {
    const CRuntimeClass* type;
    BOOL expected;
  };
  for (const Case& c : {Case{RUNTIME_CLASS(CRound), TRUE}, Case{RUNTIME_CLASS(CShape), TRUE},
                        Case{RUNTIME_CLASS(CObject), TRUE}, Case{RUNTIME_CLASS(CException), FALSE}})
    EXPECT_EQ(c.expected, round.IsKindOf(c.type)) << c.type->m_lpszClassName;
  EXPECT_STREQ("CRound", round.GetRuntimeClass()->m_lpszClassName);
  CObject* made = RUNTIME_CLASS(CRound)->CreateObject();
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CShape)));
  delete made;
  // Not every record can create: CDC's yields null instead of an object.
  EXPECT_EQ(nullptr, RUNTIME_CLASS(CDC)->CreateObject());
  EXPECT_FALSE(round.IsKindOf(nullptr));
}

TEST(MfcGdi, WrappersOwnWhatTheyCreateAndSelectionReturnsThePrevious) {
  {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 5, 4));
    ::BITMAP info{};
    bitmap.GetBitmap(&info);
    EXPECT_EQ(5, info.bmWidth);
    CBitmap* previous = dc.SelectObject(&bitmap);
    ASSERT_NE(nullptr, previous);
    EXPECT_TRUE(previous->IsKindOf(RUNTIME_CLASS(CBitmap))) << "a temporary wrapper of the stock bitmap";
    // Putting the previous bitmap back also matters for cleanup: locals die in reverse order, so
    // the bitmap goes before the device context and must not still be selected in it.
    EXPECT_EQ(&bitmap, dc.SelectObject(previous)) << "the permanent wrapper comes back";
    EXPECT_EQ(&dc, CDC::FromHandle(dc.m_hDC));
    CDC* temporary = CDC::FromHandle(GetDC(nullptr));
    ReleaseDC(nullptr, temporary->m_hDC);
    CGdiObject::DeleteTempMap();
    CFont font;
    LOGFONTW lf{};
    lf.lfHeight = -12;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    LOGFONTW back{};
    font.GetLogFont(&back);
    EXPECT_EQ(-12, back.lfHeight);
  }
  EXPECT_EQ("", wgdi::LiveReport()) << "every handle went with its wrapper";
}

}  // namespace
