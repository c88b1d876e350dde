#include "token_verify.h"

#include <gtest/gtest.h>
