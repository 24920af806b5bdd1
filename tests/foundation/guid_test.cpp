#include "foundation/guid.h"

#include <gtest/gtest.h>

TEST(Guid, NameOfFunction)
{
    EXPECT_STREQ(THIS_FUNCTION, "Guid_NameOfFunction_Test::TestBody");
    const GUID id = Common::GUID::NewGuid();
    EXPECT_TRUE(Common::GUID::StringToGuid(Common::GUID::GuidToString(id).c_str()) == id);
}
