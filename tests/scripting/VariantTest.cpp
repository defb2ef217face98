/*
 * A table of conversions drives ChangeType. A row gives an input variant, a target type, the
 * status to expect and the value to expect, and one loop at the end runs the rows in turn. The
 * rows are independent of one another, so a new rule is covered by adding a row. The value is
 * compared just for rows that expect S_Ok.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scripting/Variant.h"
#include "scriptypes/ScripTypes.h"

using namespace qarvin;

namespace {

// A failing row leaves out as an empty TVariant, since the loop does not look at the converted
// value when hr is an error.
struct TCase {
  const char* what;
  TVariant in;
  unsigned short type;
  THResult hr;
  TVariant out;
};

}  // namespace

TEST(Variant, ConvertsByTheAutomationRules) {
  // A typed null pointer makes the variant an object that holds nothing, which is not the empty
  // variant: to I4 the object is a type mismatch, while empty gives 0.
  const std::shared_ptr<TScriptObject> none;
  // Rounding comes before the range check. 2147483647.4 rounds to 2147483647 and fits I4, while
  // 255.5 goes to the even neighbour 256 and overflows UI1. True counts as -1, so it fits I4 but
  // not the unsigned UI1.
  const TCase cases[] = {
      // numbers to integers: half to even, both ways
      {"0.5", TVariant(0.5), stI4, S_Ok, TVariant(int64_t(0))},
      {"1.5", TVariant(1.5), stI4, S_Ok, TVariant(int64_t(2))},
      {"2.5", TVariant(2.5), stI4, S_Ok, TVariant(int64_t(2))},
      {"-2.5", TVariant(-2.5), stI4, S_Ok, TVariant(int64_t(-2))},
      {"-3.5", TVariant(-3.5), stI4, S_Ok, TVariant(int64_t(-4))},
      {"2.6", TVariant(2.6), stI4, S_Ok, TVariant(int64_t(3))},
      {"string 2.5", TVariant(u" 2.5 "), stI4, S_Ok, TVariant(int64_t(2))},
      {"hex string", TVariant(u"&H1F"), stI4, S_Ok, TVariant(int64_t(31))},
      // ranges
      {"I4 max", TVariant(2147483647.0), stI4, S_Ok, TVariant(int64_t(2147483647))},
      {"I4 overflow", TVariant(2147483648.0), stI4, Disp_E_Overflow, TVariant()},
      {"I4 underflow", TVariant(int64_t(-2147483649LL)), stI4, Disp_E_Overflow, TVariant()},
      {"I4 rounds into range", TVariant(2147483647.4), stI4, S_Ok, TVariant(int64_t(2147483647))},
      {"UI4 negative", TVariant(-1), stUI4, Disp_E_Overflow, TVariant()},
      {"UI4 max", TVariant(4294967295.0), stUI4, S_Ok, TVariant(int64_t(4294967295LL))},
      {"UI2 65536", TVariant(65536), stUI2, Disp_E_Overflow, TVariant()},
      {"UI1 255.5 rounds to 256", TVariant(255.5), stUI1, Disp_E_Overflow, TVariant()},
      {"UI1 254.5 rounds to 254", TVariant(254.5), stUI1, S_Ok, TVariant(int64_t(254))},
      {"NaN", TVariant(std::nan("")), stI4, Disp_E_Overflow, TVariant()},
      // what cannot be a number
      {"word to I4", TVariant(u"abc"), stI4, Disp_E_TypeMismatch, TVariant()},
      {"True to I4", TVariant(u"True"), stI4, Disp_E_TypeMismatch, TVariant()},
      {"null to I4", TVariant(TNull{}), stI4, Disp_E_TypeMismatch, TVariant()},
      {"null to BSTR", TVariant(TNull{}), stBstr, Disp_E_TypeMismatch, TVariant()},
      {"object to I4", TVariant(none), stI4, Disp_E_TypeMismatch, TVariant()},
      {"word to object", TVariant(u"x"), stDispatch, Disp_E_TypeMismatch, TVariant()},
      // empty (undefined) is the type's zero
      {"empty to I4", TVariant(), stI4, S_Ok, TVariant(int64_t(0))},
      {"empty to BSTR", TVariant(), stBstr, S_Ok, TVariant(std::u16string())},
      {"empty to bool", TVariant(), stBool, S_Ok, TVariant(false)},
      {"empty stays empty as VARIANT", TVariant(), stVariant, S_Ok, TVariant()},
      // booleans
      {"\"True\"", TVariant(u"True"), stBool, S_Ok, TVariant(true)},
      {"\"false\" any case", TVariant(u"fALSE"), stBool, S_Ok, TVariant(false)},
      {"\"0\"", TVariant(u"0"), stBool, S_Ok, TVariant(false)},
      {"\"yes\"", TVariant(u"yes"), stBool, Disp_E_TypeMismatch, TVariant()},
      {"number to bool", TVariant(0.25), stBool, S_Ok, TVariant(true)},
      {"true to I4 is -1", TVariant(true), stI4, S_Ok, TVariant(int64_t(-1))},
      {"true to UI1 overflows", TVariant(true), stUI1, Disp_E_Overflow, TVariant()},
      // strings
      {"bool to BSTR", TVariant(true), stBstr, S_Ok, TVariant(u"True")},
      {"int to BSTR", TVariant(-42), stBstr, S_Ok, TVariant(u"-42")},
      {"double to BSTR", TVariant(1.5), stBstr, S_Ok, TVariant(u"1.5")},
  };
  for (const TCase& c : cases) {
    // A fresh variant for each row, so a result cannot carry over from the row before.
    TVariant out;
    EXPECT_EQ(ChangeType(c.in, c.type, out), c.hr) << c.what;
    if (c.hr == S_Ok) EXPECT_TRUE(out == c.out) << c.what;
  }
}
