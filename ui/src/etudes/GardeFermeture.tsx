// Provisoire : la garde de fermeture (études modifiées) arrive avec les
// fichiers d'étude.
export function GardeFermeture() {
  return null;
}
