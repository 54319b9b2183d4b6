/*
 * Turns a model file into a ModelDescription, or into an error text. read() checks the file and
 * its size, loads the bytes, determines the format, has Assimp import it, and passes the resulting
 * scene to AssimpSceneConverter. The steps signal failure by throwing ModelError, which read()
 * catches and stores in the result. The scene belongs to the local importer, so conversion has to
 * finish before read() leaves the block.
 */
#include "platform/assimp/assimp_model_reader.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cctype>

#include "platform/assimp/assimp_scene_converter.h"
#include "platform/assimp/declared_counts.h"
#include "platform/assimp/folder_io_system.h"
#include "platform/assimp/model_error.h"
#include "platform/assimp/model_format.h"
#include "platform/files.h"

namespace korvel {
namespace {

// The converter relies on these: faces become triangles, with points and lines sorted into meshes
// of their own, missing normals are generated, and a vertex keeps at most four bone weights by
// default. Validation makes an inconsistent scene fail the import.
constexpr unsigned kPostProcess = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                  aiProcess_GenSmoothNormals | aiProcess_LimitBoneWeights |
                                  aiProcess_ValidateDataStructure | aiProcess_SortByPType;

std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char outside ASCII may have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Returns null when Assimp fails, with the reason left in the importer. The importer owns the
// scene it returns.
const aiScene* import(Assimp::Importer& importer, const std::filesystem::path& file,
                      ModelFormat format, std::vector<std::uint8_t>& bytes) {
    // Formats Assimp knows only by extension read through the folder's files.
    if (format == ModelFormat::Unknown)
        return importer.ReadFile(file.filename().string(), kPostProcess);
    // The content tells the format (a glTF binary may be stored as ".fbx"): the bytes go in with
    // the matching hint.
    if (format == ModelFormat::FbxText && !repairFbxTextContent(bytes))
        throw ModelError("the model \"" + file.filename().string() +
                         "\" embeds a file that is not base64 data");
    const std::string hint = assimpHint(format);
    return importer.ReadFileFromMemory(bytes.data(), bytes.size(), kPostProcess, hint.c_str());
}

// Counts after post-processing. A mesh that several nodes use is counted once.
void checkVertexCount(const aiScene& scene, const ModelLimits& limits) {
    std::size_t vertices = 0;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i)
        vertices += scene.mMeshes[i]->mNumVertices;
    if (vertices > limits.maxVertices)
        throw ModelError("the model has " + std::to_string(vertices) +
                         " vertices, more than the limit of " + std::to_string(limits.maxVertices));
}

}  // namespace

ModelReadResult AssimpModelReader::read(const std::filesystem::path& file) const {
    ModelReadResult result;
    try {
        std::error_code ec;
        // The size is tested before loading, so an oversized file is not read into memory.
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (ec || !std::filesystem::is_regular_file(file, ec))
            throw ModelError("no model file at \"" + file.string() + "\"");
        if (size > limits_.maxFileBytes)
            throw ModelError("the model file is " + std::to_string(size) +
                             " bytes, larger than the limit of " +
                             std::to_string(limits_.maxFileBytes));
        auto bytes = readFileBytes(file);
        if (!bytes)
            throw ModelError("cannot read the model file \"" + file.filename().string() + "\"");
        if (bytes->empty())
            throw ModelError("the model file \"" + file.filename().string() + "\" is empty");
        const std::string extension = lowerExtension(file);
        ModelFormat format = sniffModelFormat(*bytes);
        // Assimp reads any other ".fbx" as a text FBX: it gets the same repair.
        if (format == ModelFormat::Unknown && extension == ".fbx")
            format = ModelFormat::FbxText;
        // Works on the raw bytes and has to come before the import, where Assimp starts building
        // data from them.
        checkDeclaredCounts(*bytes, extension, limits_);
        const std::filesystem::path folder = file.parent_path();

        Assimp::Importer importer;
        // The importer takes ownership of the handler and deletes it.
        importer.SetIOHandler(new FolderIoSystem(folder));
        // No helper nodes for FBX pivots: the node tree stays the one the author made.
        importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        const aiScene* scene = import(importer, file, format, *bytes);
        // Assimp may return a scene flagged as incomplete, for example one without meshes; it is
        // refused like a failed import.
        if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
            throw ModelError("cannot read the model \"" + file.filename().string() +
                             "\": " + importer.GetErrorString());
        // The imported scene no longer needs the file's bytes; dropping them now lowers the memory
        // peak while textures are decoded.
        bytes.reset();
        checkVertexCount(*scene, limits_);
        const bool fbx = format == ModelFormat::FbxBinary || format == ModelFormat::FbxText;
        AssimpSceneConverter converter(*scene, fbx, folder, codec_, limits_);
        result.model = std::make_unique<ModelDescription>(converter.convert());
    } catch (const ModelError& e) {
        result.model.reset();
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        // ok() looks only at the model pointer, so a failure must leave it null.
        result.model.reset();
        result.error = "out of memory while reading the model";
    }
    return result;
}

}  // namespace korvel
