#include <varkel_desktop_qt/client_calls.hpp>

#include <exception>
#include <thread>

#include <boost/asio/co_spawn.hpp>

#include <varkel_base/log.hpp>
#include <varkel_client/network.hpp>

namespace varkel_desktop_qt {

ClientCalls::ClientCalls() : pool_(std::max(1U, std::thread::hardware_concurrency())) {}

ClientCalls::~ClientCalls() {
  pool_.stop();
  pool_.join();
}

void ClientCalls::run(varkel_shell::Operation operation, std::function<void(varkel_shell::Message)> deliver) {
  std::visit(
      [&](varkel_shell::FetchLoginProviders& fetch) {
        boost::asio::co_spawn(pool_, varkel_client::network::fetch_login_providers(std::move(fetch.api_base)),
                              [then = std::move(fetch.then), deliver = std::move(deliver)](
                                  std::exception_ptr failure, varkel_client::network::LoginProviders answer) {
                                if (failure) {
                                  varkel_base::log::logger("varkel")->warn("could not load public login settings");
                                  answer = {};
                                }
                                deliver(then(varkel_shell::Providers{answer.google, answer.yandex, answer.vk}));
                              });
      },
      operation);
}

}  // namespace varkel_desktop_qt
