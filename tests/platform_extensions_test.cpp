// The start-up extension test: what the show asks for is present on this
// driver (through the NVIDIA layer where needed); unknown names are listed.
#include "platform/glext/GlExtensions.h"
#include "support/GlContext.h"

namespace {

using testsupport::GlTest;

TEST_F(GlTest, TheShowsExtensionListIsPresent)
{
    EXPECT_TRUE(platform::initExtensions(
        "GL_ARB_multitexture GL_NV_register_combiners GL_NV_texture_shader "
        "GL_ARB_texture_compression GL_EXT_secondary_color GL_EXT_texture_object  "
        "WGL_ARB_pbuffer WGL_ARB_pixel_format GL_NV_texture_rectangle GL_NV_vertex_program"))
        << platform::missingExtensions();
    EXPECT_STREQ(platform::missingExtensions(), "");
    EXPECT_TRUE(platform::extensionAvailable("GL_SGIX_shadow"));
}

TEST_F(GlTest, MissingNamesAreListedInOrder)
{
    EXPECT_FALSE(platform::initExtensions("GL_FOO_bar GL_ARB_multitexture   GL_NV_baz "));
    EXPECT_STREQ(platform::missingExtensions(), "GL_FOO_bar GL_NV_baz");
    EXPECT_TRUE(platform::initExtensions(""));
    EXPECT_STREQ(platform::missingExtensions(), "");
}

} // namespace
