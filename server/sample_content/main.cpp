// korvel-make-content OUTDIR: writes the pictures, descriptions, game files, target list, vCards,
// slide show and glTF model of the sample content. The videos, the sound and the FBX model are
// made afterwards by scripts/make-sample-content with ffmpeg and assimp.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "sample_content/canvas.h"
#include "sample_content/catalogue.h"
#include "sample_content/glb_model.h"
#include "sample_content/pictures.h"
#include "sample_content/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using namespace korvel::content;
using nlohmann::ordered_json;

// A stream does not create folders, so the parent must exist before the open. A failed open leaves
// the stream in a failed state, so the one check after the output covers it too. Binary mode keeps
// LF line ends on every platform.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// ordered_json keeps keys in the order they were inserted, so the text follows the order in which
// the catalogue set them.
void writeJson(const fs::path& file, const ordered_json& value) {
    writeText(file, value.dump(2) + "\n");
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// Full picture, low-resolution picture and thumbnail, as the descriptions name them.
void savePictureSet(const Canvas& picture, const fs::path& folder, const std::string& name) {
    picture.savePng(folder / (name + ".png"));
    // A quarter of each side in integer arithmetic: a 720 x 1018 poster gives 180 x 254.
    picture.scaled(picture.width() / 4, picture.height() / 4).savePng(folder / (name + "_low.png"));
    const int thumbWidth = 160;
    // Multiplying before dividing keeps the proportions in integers: for the same poster 1018 *
    // 160 / 720 gives a height of 226, while 160 / 720 taken first would give 0.
    picture.scaled(thumbWidth, picture.height() * thumbWidth / picture.width())
        .savePng(folder / (name + "_thumb.png"));
}

// vCard 3.0 with lower-case property names, each with a parameter, and LF line ends: the form
// the client's contact reader accepts.
std::string vcard(const std::string& family, const std::string& given, const std::string& org,
                  const std::string& phone, const std::string& email) {
    // The n property has five parts separated by semicolons; the three after the given name leave
    // the last three empty. The arguments go in unescaped, so they must hold no semicolon, comma,
    // backslash or line break.
    return "BEGIN:VCARD\nVERSION:3.0\n"
           "n;language=fr:" +
           family + ";" + given +
           ";;;\n"
           "fn;language=fr:" +
           given + " " + family +
           "\n"
           "org;language=fr:" +
           org +
           "\n"
           "tel;type=cell:" +
           phone +
           "\n"
           "email;type=internet:" +
           email +
           "\n"
           "END:VCARD\n";
}

const char* const kRules =
    "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
    "<title>Règlement du jeu</title></head><body>\n"
    "<h1>Règlement du jeu à gratter Korvel Démo</h1>\n"
    "<p>Jeu gratuit sans obligation d'achat, ouvert à toute personne majeure.</p>\n"
    "<p>Chaque carte grattée indique immédiatement si elle est gagnante. Les cartes perdantes "
    "peuvent participer au tirage au sort mensuel.</p>\n"
    "<p>Les données collectées servent uniquement à la remise des lots.</p>\n"
    "</body></html>\n";

// Fonts and catalogue are ready before the first file is written. The rest runs in a fixed order
// because the markers and the badges draw their seeds from one running counter.
void generate(const fs::path& out, const fs::path& fontDir) {
    const Font bold(fontDir / "DejaVuSans-Bold.ttf");
    const Font regular(fontDir / "DejaVuSans.ttf");
    const Catalogue catalogue = buildCatalogue();
    const fs::path mediaDir = out / "media";

    writeJson(out / "apps" / (catalogue.appName + ".json"), catalogue.application);
    writeJson(out / "cardholders" / (catalogue.cardHolderEmail + ".json"),
              catalogue.cardHolderDescription);
    for (const GameEntry& game : catalogue.games) {
        writeJson(out / "games" / (game.layerId + ".json"), game.config);
    }
    writeJson(out / "targets" / "targets.json", targetList(catalogue));

    // The phone and e-mail are used twice, on the painted card and in the vCard below, so the two
    // agree.
    const CardHolder holder{"Élodie Dupré", "Directrice artistique", "Korvel Démo",
                            "+33 6 12 34 56 78", catalogue.cardHolderEmail};
    // The seed follows the marker's position: the first poster gets 7919, the third 23757.
    // Inserting or reordering markers therefore changes the later posters, and a change in their
    // number also changes the badges.
    std::uint64_t seed = 1;
    for (const MarkerEntry& marker : catalogue.markers) {
        writeJson(out / "markers" / (marker.targetId + ".json"), marker.description);
        // A description without a type falls back to the empty string and so gets a poster. A card
        // marker does not use its seed but still advances the counter.
        const Canvas picture =
            marker.description.value("type", "") == "vcard"
                ? paintBusinessCard(bold, regular, holder, 1200, 776)
                : paintPoster(bold, seed * 7919, marker.title, marker.subtitle, 720, 1018);
        picture.savePng(out / "targets" / (marker.targetId + ".png"));
        savePictureSet(picture, mediaDir / "posters", marker.targetId);
        ++seed;
    }

    // Writes paysage.png, paysage_low.png at 256 x 192 and paysage_thumb.png at 160 x 120.
    savePictureSet(
        paintIllustration(bold, 11, "Paysage de Bretagne", 1024, 768, Rgb{120, 170, 220}),
        mediaDir / "images", "paysage");
    // The name becomes the file name and the label is what gets drawn, so changing a name moves
    // the file that other content may refer to.
    const struct {
        const char* name;
        const char* label;
        Rgb colour;
    } badges[] = {{"video", "▶", Rgb{200, 40, 40}},   {"chroma", "▶", Rgb{40, 170, 60}},
                  {"audio", "♪", Rgb{230, 150, 20}},  {"model", "3D", Rgb{80, 80, 200}},
                  {"vcard", "@", Rgb{20, 140, 170}},  {"action", "➜", Rgb{150, 60, 160}},
                  {"slideshow", "▦", Rgb{90, 90, 90}}};
    for (const auto& badge : badges) {
        // Goes on from the markers' counter: after N markers the first badge gets seed N + 1.
        paintBadge(bold, seed++, badge.label, badge.colour, 256)
            .savePng(mediaDir / "thumbs" / (std::string(badge.name) + ".png"));
    }
    // A fixed seed keeps the logo independent of the number of markers.
    paintBadge(bold, 99, "K", Rgb{228, 87, 46}, 256).savePng(mediaDir / "logo.png");

    paintIllustration(bold, 21, "Grattez ici !", 600, 400, Rgb{190, 190, 200})
        .savePng(mediaDir / "game" / "grattage.png");
    const Canvas won = paintIllustration(bold, 22, "Gagné !", 600, 400, Rgb{250, 200, 60});
    won.savePng(mediaDir / "game" / "gagne.png");
    // 150 x 100 keeps the 3:2 shape of the full picture; other sizes would distort it.
    won.scaled(150, 100).savePng(mediaDir / "game" / "gagne_thumb.png");
    const Canvas lost = paintIllustration(bold, 23, "Perdu…", 600, 400, Rgb{110, 110, 140});
    lost.savePng(mediaDir / "game" / "perdu.png");
    lost.scaled(150, 100).savePng(mediaDir / "game" / "perdu_thumb.png");
    writeText(mediaDir / "game" / "reglement.html", kRules);

    writeText(mediaDir / "vcards" / "elodie-dupre.vcf",
              vcard("Dupré", "Élodie", "Korvel Démo", holder.phone, holder.email));
    writeText(mediaDir / "vcards" / "gael-lefevre.vcf",
              vcard("Lefèvre", "Gaël", "Korvel Démo — Service client", "+33 2 98 76 54 32",
                    "gael.lefevre@example.org"));

    // Pairs of entry name and PNG bytes, kept in memory; their order here is the order of the
    // entries in the archive.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> slides;
    for (int i = 1; i <= 3; ++i) {
        // The red part is 60, 120 and 180 for the three slides. A byte holds 60 * i only up to i =
        // 4; a fifth slide would wrap from 300 to 44.
        const Canvas slide = paintIllustration(bold, 30 + static_cast<std::uint64_t>(i),
                                               "Photo " + std::to_string(i), 640, 480,
                                               Rgb{static_cast<std::uint8_t>(60 * i), 150, 200});
        slides.emplace_back("photo" + std::to_string(i) + ".png", slide.encodePng());
    }
    // writeZip does not create folders, unlike writeText and writeBytes, and nothing above has
    // made this one.
    fs::create_directories(mediaDir / "slideshow");
    writeZip(mediaDir / "slideshow" / "diaporama.zip", slides);

    // Same label and colour as the logo, but another seed and so other background shapes. It goes
    // into the model as PNG bytes and is not saved on its own.
    const Canvas texture = paintBadge(bold, 77, "K", Rgb{228, 87, 46}, 256);
    writeBytes(mediaDir / "models" / "totem.glb", buildTotemGlb(texture.encodePng()));
}

}  // namespace

// Exit codes: 0 when all was written, 1 when generating failed, 2 for a wrong command line.
int main(int argc, char** argv) {
    fs::path fontDir = "/usr/share/fonts/truetype/dejavu";
    fs::path out;
    for (int i = 1; i < argc; ++i) {
        // As the last argument, --font-dir has no value, so it fails this test, then the next one
        // because of its dash, and ends in the usage text. A second output folder ends there as
        // well.
        if (std::strcmp(argv[i], "--font-dir") == 0 && i + 1 < argc) {
            fontDir = argv[++i];
        } else if (out.empty() && argv[i][0] != '-') {
            out = argv[i];
        } else {
            std::cerr << "usage: korvel-make-content OUTDIR [--font-dir DIR]\n";
            return 2;
        }
    }
    // Reached with no arguments, or with only a font folder given.
    if (out.empty()) {
        std::cerr << "usage: korvel-make-content OUTDIR [--font-dir DIR]\n";
        return 2;
    }
    // The writers and the file system calls report failure by exception. Files written before the
    // failure stay on disk.
    try {
        generate(out, fontDir);
    } catch (const std::exception& error) {
        std::cerr << "korvel-make-content: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
