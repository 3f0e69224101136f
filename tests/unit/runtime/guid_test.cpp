/*
 * Checks the conversion between GUID values and their braced text, then interface queries and
 * reference counting on COM-style objects. The second part declares small interfaces, each with
 * its own IID, and one class implementing some of them, and moves between them by query.
 */
#include <gtest/gtest.h>

#include "runtime/com/guid.h"
#include "runtime/com/unknown.h"

namespace {

TEST(Guid, CanonicalTextRoundTrips) {
  constexpr GUID g = "{8CE780C0-D22F-4063-993B-CFB0DD7D1351}"_guid;
  EXPECT_EQ(g.Data1, 0x8CE780C0u);
  EXPECT_EQ(g.Data2, 0xD22F);
  EXPECT_EQ(g.Data3, 0x4063);
  // The last two groups fill Data4 byte by byte: 993B gives the first two, CFB0DD7D1351 the other
  // six.
  EXPECT_EQ(g.Data4[0], 0x99);
  EXPECT_EQ(g.Data4[7], 0x51);
  EXPECT_EQ(GUIDToString(g), u"{8CE780C0-D22F-4063-993B-CFB0DD7D1351}");
  // Lower-case input parses to the same value and prints upper-case.
  EXPECT_EQ(StringToGUID(u"{8ce780c0-d22f-4063-993b-cfb0dd7d1351}"), g);
  for (int i = 0; i < 20; ++i) {
    const GUID random = CreateGUID();
    EXPECT_EQ(StringToGUID(GUIDToString(random)), random);
    // 32 digits, 4 dashes and 2 braces.
    EXPECT_EQ(GUIDToString(random).size(), 38u);
  }
}

TEST(Guid, MalformedTextIsAClearError) {
  // The text with the missing dash has one digit too many, so its length is still 38 and only the
  // dash's position gives it away.
  const char16_t* bad[] = {
      u"",
      u"8CE780C0-D22F-4063-993B-CFB0DD7D1351",     // no braces
      u"{8CE780C0-D22F-4063-993B-CFB0DD7D135}",    // one digit short
      u"{8CE780C0-D22F-4063-993B-CFB0DD7D13511}",  // one digit long
      u"{8CE780C0D22F-4063-993B-CFB0DD7D13511}",   // dash missing
      u"{8CE780C0-D22F-4063-993B-CFB0DD7D135G}",   // not hexadecimal
      u"{8CE780C0-D22F-4063-993B-CFB0DD7D135\u0661}",  // non-ASCII digit
  };
  // The throwing and the non-throwing parser must reject the same texts.
  for (const char16_t* text : bad) {
    EXPECT_THROW(StringToGUID(std::u16string_view(text)), EGuidFormatError);
    GUID out{};
    EXPECT_FALSE(TryStringToGUID(text, &out));
  }
}

struct IFirst : IUnknown {
  static constexpr GUID IID = "{11111111-0000-0000-0000-000000000001}"_guid;
  using Inherited = IUnknown;
  virtual int First() = 0;
};
// Both lists this interface but not IFirst, so a query for IFirst has to be answered through the
// ancestor.
struct IFirst2 : IFirst {
  static constexpr GUID IID = "{11111111-0000-0000-0000-000000000002}"_guid;
  using Inherited = IFirst;
  virtual int Second() = 0;
};
struct IOther : IUnknown {
  static constexpr GUID IID = "{22222222-0000-0000-0000-000000000001}"_guid;
  using Inherited = IUnknown;
  virtual int Other() = 0;
};
// Left out of Both, for the queries that must fail.
struct IMissing : IUnknown {
  static constexpr GUID IID = "{33333333-0000-0000-0000-000000000001}"_guid;
  using Inherited = IUnknown;
};

// Raised and lowered by Both's constructor and destructor, so a leaked reference shows as a count
// above zero.
int liveObjects = 0;
class Both : public runtime::ComObject<IFirst2, IOther> {
 public:
  Both() { ++liveObjects; }
  ~Both() override { --liveObjects; }
  int First() override { return 1; }
  int Second() override { return 2; }
  int Other() override { return 3; }
};

TEST(ComObject, QueriesReachEveryInterfaceAndAncestorAndCountReferences) {
  {
    ComPtr<IFirst2> second(new Both);
    EXPECT_EQ(liveObjects, 1);
    ComPtr<IFirst> first = second.As<IFirst>();
    // Crosses from one base of the object to the other, which takes a real query, not a plain
    // upcast.
    ComPtr<IOther> other = first.As<IOther>();
    ComPtr<IUnknown> unknown1 = other.As<IUnknown>();
    ComPtr<IUnknown> unknown2 = second.As<IUnknown>();
    ASSERT_TRUE(first && other && unknown1);
    EXPECT_EQ(first->First(), 1);
    EXPECT_EQ(other->Other(), 3);
    // Identity: IUnknown answers the same pointer through every interface.
    EXPECT_EQ(unknown1.Get(), unknown2.Get());
    EXPECT_FALSE(second.As<IMissing>());
    // A non-null junk value, to show that a failed query clears the result.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(second->QueryInterface(IMissing::IID, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(second->QueryInterface(IOther::IID, nullptr), E_POINTER);
    EXPECT_TRUE(Supports(second, IOther::IID));
    EXPECT_FALSE(Supports(second, IMissing::IID));
  }
  // All pointers ended with the block above, so the object must be gone.
  EXPECT_EQ(liveObjects, 0);
}

}  // namespace
