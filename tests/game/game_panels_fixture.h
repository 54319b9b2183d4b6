/*
 * Sets up the game panels with a configured form and lets a test fill it in, send it and read the
 * resulting messages. Requests travel through a real HTTP client to the loopback server, and their
 * answers are handled while the world is stepped. A test typically chooses the visible fields,
 * fills them, calls send and then reads the error or win text.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/toggle.h"
#include "game/pano_error.h"
#include "game/pano_form.h"
#include "game/pano_gagne.h"
#include "game/pano_regles.h"
#include "platform/content_server.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "screens/game_nodes.h"
#include "support/fixed_device.h"
#include "support/test_http_server.h"
#include "support/test_world.h"

namespace korvel::testing {

// The AR screen's game panels on a canvas, the form configured for one game, and a loopback
// server in place of the content server.
class GamePanelsFixture {
  public:
    // http needs w and codec, and contentServer needs server, so those members must stay declared
    // ahead of them.
    GamePanelsFixture()
        : http(std::make_unique<CurlHttpClient>(w->mainThreadQueue(), codec)),
          contentServer{server.baseUrl()} {
        w->setService<HttpClient>(http.get());
        w->setService<ContentServer>(&contentServer);
        w->setService<Device>(&device);
        Node& canvas = w->createNode("Canvas");
        canvas.addComponent<RectTransform>();
        canvas.addComponent<Canvas>();
        panels = buildGamePanels(canvas);
        form = panels.form;
        rules = panels.rules;
        rules->nextPanel = form->node();
        form->markerUID = "demo-jeu-gagne";
        form->appName = "korvel-demo";
        form->token = "TOKEN";
        form->link_of_reward = "https://shop.example.org/prize";
        form->extraStr = "Code postal";
        form->panoError = *panels.message;
        form->panoGagne = *panels.won;
        // Runs after the form's fields and panel references are set, so that it sees the complete
        // configuration.
        form->init();
        subscription = PanoForm::finishToSubscribe.subscribe([this] { ++finished; });
        w.step();
    }
    // The client is destroyed before the world, so the service pointer is cleared while both still
    // exist.
    ~GamePanelsFixture() { w->setService<HttpClient>(nullptr); }

    // All nine arguments are strings matched by position, so a swapped pair compiles unnoticed.
    // The birth date goes in as day, month, year.
    void fill(const std::string& email, const std::string& nom, const std::string& prenom,
              const std::string& societe, const std::string& telephone, const std::string& jj,
              const std::string& mm, const std::string& aaaa, const std::string& extra) {
        form->if_email->setText(email);
        form->if_nom->setText(nom);
        form->if_prenom->setText(prenom);
        form->if_societe->setText(societe);
        form->if_telephone->setText(telephone);
        form->if_JJ->setText(jj);
        form->if_MM->setText(mm);
        form->if_AAAA->setText(aaaa);
        form->if_extra->setText(extra);
    }
    // Switches all seven display flags together; init is run again because the flags have changed
    // since the constructor called it.
    void showAll(bool shown) {
        form->display_email = form->display_nom = form->display_prenom = shown;
        form->display_societe = form->display_telephone = form->display_datenaissance = shown;
        form->display_extra = shown;
        form->init();
    }
    // Opens the form as the rules panel does, then presses send and waits for the answer.
    bool send() {
        form->node().setActive(true);
        w.step();
        // Read before sending, so that a request arriving at once still counts as new.
        const std::size_t before = server.requestCount();
        form->sendForm();
        if (server.requestCount() == before && !http->activeTransfers())
            w.step();
        // Both conditions are needed: having no active transfer is also true before the request
        // starts, while a raised count alone can mean that the answer is still on its way. If the
        // form sends nothing, the condition stays unmet and the wait runs to its limit.
        const bool answered = w.stepUntilReported(
            [&] { return server.requestCount() > before && http->activeTransfers() == 0; },
            std::chrono::seconds(10));
        // The extra steps let the panels settle after the answer before the test reads their
        // texts.
        w.step(3);
        return answered;
    }
    std::string errorText() const {
        return panels.message->getComponent<PanoError>()->ui_errorMsg->text();
    }
    std::string winText() const { return panels.won->getComponent<PanoGagne>()->ui_msg->text(); }

    TestWorld w;
    TestHttpServer server;
    PngJpegImageCodec codec;
    std::unique_ptr<CurlHttpClient> http;
    ContentServer contentServer;
    FixedDevice device;
    GamePanels panels{};
    PanoForm* form = nullptr;
    PanoRegles* rules = nullptr;
    // Counts finishToSubscribe events since construction; send does not reset it.
    int finished = 0;
    Subscription subscription;
};

}  // namespace korvel::testing
