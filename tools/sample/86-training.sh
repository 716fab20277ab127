# Training mode: the dummy's script ".\data\deku.cpf", the training menus' help texts and the
# input icon picture of the input history, from our own writer.
set -euo pipefail
build=$1
out=$2
tool="$build/tools/training-sample/tvos-make-training-data"
if [ ! -x "$tool" ]; then
  echo "86-training.sh: $tool is missing (build first)" >&2
  exit 1
fi
"$tool" "$out"
