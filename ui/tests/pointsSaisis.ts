// Les coordonnées tapées sur l'étape du site des trois études, et ce que le
// bouton « Poser le point » en fait : actif sur le globe, grisé dès la frappe
// au-delà (latitude 91, longitude au-delà de ±180) ou d'un texte illisible.
import { fireEvent, screen } from '@testing-library/react';
import { expect } from 'vitest';

const cas = [
  ['9,8459', '-9,7115', true],
  ['91', '0', false],
  ['-90', '180', true],
  ['9.8', '-180,5', false],
  ['abc', '0', false],
] as const;

/** Tape chaque cas dans les champs « Latitude » et « Longitude » de l'écran monté et lit le bouton. */
export async function verifierBoutonPoser(): Promise<void> {
  const lat = await screen.findByLabelText('Latitude');
  const lon = screen.getByLabelText('Longitude');
  for (const [la, lo, actif] of cas) {
    fireEvent.change(lat, { target: { value: la } });
    fireEvent.change(lon, { target: { value: lo } });
    expect(screen.getByRole('button', { name: 'Poser le point' }).hasAttribute('disabled'), `${la} ; ${lo}`).toBe(!actif);
  }
}
