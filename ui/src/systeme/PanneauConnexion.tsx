// Le panneau de connexion : les adresses en vigueur, la réponse du serveur
// de données, l'édition servie, et l'essai de la clé d'accès par la lecture du
// catalogue des séries. Il ne fait que lire.
import { useQuery } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { useBearerToken } from '../connexion/coffre';
import { motifErreurConnexion, texteErreurConnexion, useConfigurationConnexion, useSanteSocle } from '../connexion/requetes';
import { Bouton } from '../kit/Bouton';
import { Rubrique } from '../kit/Rubrique';
import { appeler } from '../pont/pont';
import { useTraduction } from '../texte/catalogue';

export type LigneConnexion = { cle: string; libelle: ReactNode; valeur: ReactNode; mono?: boolean; note?: ReactNode };

export function LignesConnexion({ lignes }: { lignes: LigneConnexion[] }) {
  return (
    <dl className="m-0">
      {lignes.map((l) => (
        <div
          key={l.cle}
          data-ligne={l.cle}
          className="grid grid-cols-[180px_1fr] gap-x-[0.75rem] border-b border-filet py-[0.5rem] first:pt-0 last:border-b-0 last:pb-0"
        >
          <dt className="text-[12.5px] text-muted-foreground">{l.libelle}</dt>
          <dd className="m-0 min-w-0">
            <div className={`text-[12.5px] break-words ${l.mono ? 'font-mono' : ''}`}>{l.valeur}</div>
            {l.note && <div className="text-legende text-muted-foreground">{l.note}</div>}
          </dd>
        </div>
      ))}
    </dl>
  );
}

/**
 * Le catalogue des séries lu en entier : l'essai de la clé. Il ne part de
 * lui-même qu'avec une clé ; le bouton « Retester » le lance dans tous les cas.
 * Seul le nombre de séries revient du cœur.
 */
export function useCatalogueSeries() {
  const { cleAcces, loading } = useBearerToken();
  return useQuery({
    queryKey: ['catalogue', 'series', cleAcces ? 'avec-cle' : 'sans-cle'],
    queryFn: () => appeler('connexion.catalogue'),
    enabled: !loading && cleAcces,
  });
}

export function PanneauConnexion() {
  const t = useTraduction('systeme');
  const { data: configuration } = useConfigurationConnexion();
  const sante = useSanteSocle();
  const catalogue = useCatalogueSeries();

  const etatSante = sante.error
    ? { valeur: t('connexion.injoignable'), note: sante.error }
    : sante.health
      ? { valeur: t('connexion.operationnel') }
      : { valeur: t('connexion.en_cours') };

  const edition = sante.health?.edition;

  // « refusée » ne se dit que d'un refus de la clé par le serveur ; un
  // serveur éteint ou muet n'a rien jugé, et l'échec est nommé tel quel.
  let etatCle: { valeur: string; note?: string };
  if (catalogue.error) {
    const motif = motifErreurConnexion(catalogue.error);
    if (motif === 'authentification') etatCle = { valeur: t('connexion.cle_refusee'), note: t('connexion.cle_note') };
    else if (motif === 'injoignable') etatCle = { valeur: t('connexion.cle_non_verifiee'), note: t('connexion.cle_injoignable') };
    else if (motif === 'delai') etatCle = { valeur: t('connexion.cle_non_verifiee'), note: t('connexion.cle_delai') };
    else etatCle = { valeur: t('connexion.cle_non_verifiee'), note: texteErreurConnexion(catalogue.error) };
  } else if (catalogue.data) {
    etatCle = { valeur: t('connexion.cle_acceptee') };
  } else {
    etatCle = { valeur: t('connexion.en_cours') };
  }

  return (
    <div className="flex max-w-[720px] flex-col gap-[1rem]">
      <Rubrique titre={t('connexion.groupe_adresses')}>
        <LignesConnexion
          lignes={[
            { cle: 'url', libelle: t('connexion.instance'), valeur: configuration?.url, mono: true },
            { cle: 'calage', libelle: t('connexion.calage'), valeur: configuration?.urlCalage, mono: true },
          ]}
        />
      </Rubrique>
      <Rubrique titre={t('connexion.groupe_verification')}>
        <LignesConnexion
          lignes={[
            { cle: 'sante', libelle: t('connexion.sante'), ...etatSante },
            edition
              ? { cle: 'edition', libelle: t('connexion.edition'), valeur: edition, mono: true }
              : {
                  cle: 'edition',
                  libelle: t('connexion.edition'),
                  valeur: t('connexion.aucune_edition'),
                  note: t('connexion.aucune_edition_note'),
                },
            { cle: 'cle', libelle: t('connexion.cle'), ...etatCle },
            {
              cle: 'catalogue',
              libelle: t('connexion.catalogue'),
              // Le nombre n'est pas formaté : 1250 séries.
              valeur: catalogue.data ? t('connexion.series', { count: catalogue.data.series }) : '-',
            },
          ]}
        />
        <div>
          <Bouton onClick={() => void catalogue.refetch()}>{t('connexion.retester')}</Bouton>
        </div>
      </Rubrique>
    </div>
  );
}
