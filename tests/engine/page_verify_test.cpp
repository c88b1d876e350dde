#include "page_verify.h"

#include <gtest/gtest.h>
