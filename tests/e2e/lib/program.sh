# Sourced by the end-to-end scripts. program PATH prints what runs the built program PATH:
# PATH itself, or in a cross build the wrapper in POUNCEO_RUN_DIR that starts it under the emulator.
program() {
  if [[ -n "${POUNCEO_RUN_DIR:-}" ]]; then
    echo "$POUNCEO_RUN_DIR/$(basename "$1")"
  else
    echo "$1"
  fi
}
