/*
 * Checks that make_app_context, given the fixture page files, yields the built-in identity, window
 * and package values and an updater entry assembled from the build settings. Both tests need the
 * context to build, so a program version that fails to parse stops each at its first ASSERT.
 */
#include "quillmark/app/config/app_context.hpp"

#include <gtest/gtest.h>

namespace quillmark::app::config {
EmbeddedFiles fixture_page_files();
}

namespace quillmark::app::config {
namespace {

TEST(AppContext, CarriesTheBuiltInSettings) {
    const auto files = fixture_page_files();
    auto context = make_app_context(files);
    ASSERT_TRUE(context.ok());
    const auto& settings = context->settings;
    EXPECT_EQ(settings.product_name, "Quillmark");
    EXPECT_EQ(settings.version, "0.1.1");
    EXPECT_EQ(settings.identifier, "com.quillmark.app");
    EXPECT_EQ(settings.content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'");

    ASSERT_EQ(settings.windows.size(), 1u);
    const auto& window = settings.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Quillmark");
    EXPECT_EQ(window.width, 1280.0);
    EXPECT_EQ(window.height, 820.0);
    EXPECT_EQ(window.min_width, 960.0);
    EXPECT_EQ(window.min_height, 600.0);
    EXPECT_FALSE(window.max_width.has_value());
    EXPECT_FALSE(window.max_height.has_value());
    EXPECT_FALSE(window.center);
    EXPECT_FALSE(window.drag_drop_enabled);
    EXPECT_FALSE(window.zoom_hotkeys_enabled);
    EXPECT_TRUE(window.create);

    // The version text parses into a plain release, with no pre-release or build parts.
    EXPECT_EQ(context->package.version, (SemVer{0, 1, 1, {}, {}}));
    EXPECT_EQ(context->package.version_text, "0.1.1");
    // Only the description's length is checked; it equals the character count of the text set in
    // make_app_context.
    EXPECT_EQ(context->package.description.size(), 39u);
    EXPECT_EQ(context->package.package_name, "quillmark-app");
    EXPECT_FALSE(context->default_window_icon.has_value());
    // The files are the caller's, taken over unchanged.
    EXPECT_EQ(context->embedded_files->files.data(), files.files.data());
}

TEST(AppContext, UpdaterSettingsComeFromTheBuildSettings) {
    auto context = make_app_context(fixture_page_files());
    ASSERT_TRUE(context.ok());
    // Pins the shape of the configured updater values rather than their contents: the key's length
    // and the endpoint's scheme and final path part.
    EXPECT_EQ(update_public_key().size(), 152u);
    EXPECT_TRUE(update_endpoint().starts_with("https://"));
    EXPECT_TRUE(update_endpoint().ends_with("/latest.json"));
    // Spells out the exact JSON, so reordering the keys or adding spacing in updater_settings_json
    // fails here.
    EXPECT_EQ(context->settings.plugins.at("updater"),
              "{\"endpoints\":[\"" + std::string(update_endpoint()) + "\"],\"pubkey\":\"" +
                  std::string(update_public_key()) +
                  "\",\"windows\":{\"installMode\":\"passive\"}}");
}

}  // namespace
}  // namespace quillmark::app::config
