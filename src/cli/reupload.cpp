/*
 * Builds the action that runs the upload steps again on a port the terminal lends. The port and
 * the environment are wrapped with the stop token, so that a stop can abandon the steps midway.
 * Abandonment, run errors and port errors are printed here and go no further.
 */
#include "cli/reupload.h"

#include <fmt/format.h>

#include "base/run_error.h"
#include "ports/abandonable.h"

namespace qor {

std::string reupload_notice(const std::string& filename) {
  return fmt::format("--- re-uploading {} ---\n", filename);
}

Reupload make_reupload(std::string filename, Env& env, UploadSteps steps) {
  // env is held by reference and must outlive the returned function; the steps are moved in and
  // owned by it.
  return [filename = std::move(filename), &env, steps = std::move(steps)](SerialPort& port,
                                                                          std::stop_token token) {
    env.out().flush();
    Output out(env.out());
    try {
      AbandonablePort lent_port(port, token);
      AbandonableEnv lent_env(env, token);
      steps(lent_port, out, lent_env);
    } catch (const Abandoned& abandoned) {
      // The same word as Ctrl+C in the middle of an upload.
      env.err() << abandoned.notice() << std::flush;
      return;
    } catch (const RunError& error) {
      print_run_error(error, out, env.err());
    } catch (const PortError& error) {
      out.finish();
      env.err() << fmt::format("Error: {}\n", error.what()) << std::flush;
    }
    out.finish();
    env.err().flush();
  };
}

}  // namespace qor
