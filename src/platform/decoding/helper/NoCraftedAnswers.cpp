// The shipped helpers send no crafted answer (CraftedAnswers.cpp is the test build's).
#include "DecoderService.h"

bool sendCraftedAnswer(const DecoderRequest &, int)
{
    return false;
}
