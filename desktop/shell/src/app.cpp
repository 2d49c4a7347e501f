/*
 * Turns the boot settings into a fresh App paired with the task that fetches its login providers.
 */
#include <varkel_shell/app.hpp>

namespace varkel_shell {

Booted boot(Boot settings) {
  App app;
  app.api_base = std::move(settings.api_base);
  app.asset_base_url = std::move(settings.asset_base);
  app.window_path = std::move(settings.window_path);
  // Reads app.api_base, since settings.api_base is already moved from.
  auto providers = Task::call(FetchLoginProviders{
      app.api_base, [](Providers answer) { return Message::make<Tag::LoginProvidersLoaded>(answer); }});
  return Booted{std::move(app), std::move(providers)};
}

}  // namespace varkel_shell
