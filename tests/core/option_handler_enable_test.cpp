// The model's entry to the option handler: whatever the model string, it fills the seven slots
// with the one handler's operations, in the order of the interface.
#include <gtest/gtest.h>

#include "core/option_handler.h"

namespace {

TEST(OptionHandlerEnable, EveryModelGetsTheOneHandlerInSlotOrder)
{
    for (const char *model : {"sample", "", "another model", static_cast<const char *>(nullptr)}) {
        OptionHandlerInterface handler{};
        ASSERT_EQ(converter_enable_model_option_handler(model, &handler), 0) << (model ? model : "(null)");
        EXPECT_EQ(handler.init, &kq_InitOptionHander);
        EXPECT_EQ(handler.init_param, &kq_InitPrintParam);
        EXPECT_EQ(handler.free_param, &kq_FreePrintParam);
        EXPECT_EQ(handler.convert, &kq_ConvertPrintParam);
        EXPECT_EQ(handler.get_option_list, &kq_GetOptionList);
        EXPECT_EQ(handler.get_choice_list, &kq_GetChoiceList);
        EXPECT_EQ(handler.set_choice, &kq_SetOptionChoiceByOrder);
    }
    EXPECT_EQ(converter_enable_model_option_handler("sample", nullptr), -1200);
}

} // namespace
