// Le panneau des paramètres : création du coffre au premier démarrage,
// adresse du serveur de données, clé d'accès et jeton de calage. Les clés ne
// sont lues dans le cœur que le temps où ce panneau est montré.
import { useEffect, useRef, useState, type FormEvent, type ReactNode, type RefObject } from 'react';
import { useNotifier } from '../services/notifications';
import { useBearerToken, useUnlockSession } from '../connexion/coffre';
import { ReinitialisationVault } from '../connexion/ReinitialisationVault';
import { useConfigurationConnexion, useUrlSocle } from '../connexion/requetes';
import { Bouton } from '../kit/Bouton';
import { BulleAide } from '../kit/BulleAide';
import { classesChamp, classesChampMono } from '../kit/classes';
import { Rubrique } from '../kit/Rubrique';
import { appeler, texteErreur } from '../pont/pont';
import type { PhaseCoffre } from '../pont/commandes';
import { useTraduction } from '../texte/catalogue';

const longueurMinMotDePasse = 8;

export function LigneReglage({
  id,
  libelle,
  aide,
  alerte,
  consequence,
  children,
}: {
  id: string;
  libelle: ReactNode;
  aide?: ReactNode;
  alerte?: ReactNode;
  consequence?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div data-reglage={id} className="grid grid-cols-[170px_1fr] gap-x-[1rem]">
      <div className="pt-[5px] text-[12.5px] leading-[18px] text-foreground/80">
        <label htmlFor={id}>{libelle}</label>
        {aide !== undefined && <BulleAide texte={aide} enLigne />}
      </div>
      <div className="flex min-w-0 flex-col gap-[0.25rem]">
        {children}
        {alerte && <p data-ligne="alerte" className="m-0 text-legende text-vigilance">{alerte}</p>}
        {consequence && <p className="m-0 text-legende text-muted-foreground">{consequence}</p>}
      </div>
    </div>
  );
}

export function PanneauParametres() {
  const t = useTraduction('parametres');
  const { etat } = useUnlockSession();
  return (
    <div className="flex max-w-[640px] flex-col gap-[1rem]">
      {etat.phase === 'init' && <p className="m-0 text-muted-foreground">{t('etats.init.description')}</p>}
      <FormulaireParametres />
      {etat.phase === 'unlocked' && (
        <Rubrique titre={t('sections.vault.titre')}>
          <p className="m-0 text-note text-muted-foreground">{t('sections.vault.reinitialiser_aide')}</p>
          <div>
            <ReinitialisationVault />
          </div>
        </Rubrique>
      )}
    </div>
  );
}

// Les deux saisies du mot de passe d'un coffre neuf, masquées et requises.
function ChampNouveauMotDePasse({ id, valeur, onChange }: { id: string; valeur: string; onChange: (v: string) => void }) {
  return (
    <input
      id={id}
      type="password"
      required
      autoComplete="new-password"
      value={valeur}
      onChange={(e) => onChange(e.target.value)}
      className={classesChamp}
    />
  );
}

/**
 * Les valeurs des clés que le formulaire modifie, lues au cœur. `enregistrements`
 * compte les débuts et fins d'enregistrement du formulaire.
 */
function useClesEnEdition(phase: PhaseCoffre, enregistrements: RefObject<number>) {
  const [cle, definirCle] = useState('');
  const [jeton, definirJeton] = useState('');
  const [jetonEnregistre, definirJetonEnregistre] = useState('');
  // Les valeurs des clés, lues à l'ouverture et quand le coffre s'ouvre ;
  // seul ce formulaire les change ensuite, et une relecture tardive
  // écraserait ce que l'utilisateur est en train de taper.
  useEffect(() => {
    if (phase !== 'unlocked') {
      // Coffre effacé (ou pas encore créé) : plus aucune clé enregistrée. Une
      // ancienne clé restée dans le champ partirait dans le coffre neuf.
      definirCle('');
      definirJeton('');
      definirJetonEnregistre('');
      return;
    }
    let actif = true;
    const depart = enregistrements.current;
    appeler('coffre.jetons.edition').then(
      (j) => {
        if (!actif || enregistrements.current !== depart || depart % 2 === 1) return;
        definirCle(j.cleAcces ?? '');
        definirJeton(j.jetonCalage ?? '');
        definirJetonEnregistre(j.jetonCalage ?? '');
      },
      () => {},
    );
    return () => {
      actif = false;
    };
  }, [phase, enregistrements]);
  return { cle, definirCle, jeton, definirJeton, jetonEnregistre, definirJetonEnregistre };
}

type Retour = { texte: string; enregistre: boolean };

export function FormulaireParametres() {
  const t = useTraduction('parametres');
  const notifier = useNotifier();
  const { etat, init } = useUnlockSession();
  const { setToken, setCalageToken } = useBearerToken();
  const { url, setUrl } = useUrlSocle();
  const { data: configuration } = useConfigurationConnexion();
  const urlParDefaut = configuration?.urlParDefaut ?? '';

  const [adresse, definirAdresse] = useState(url);
  const [motDePasse, definirMotDePasse] = useState('');
  const [confirmation, definirConfirmation] = useState('');
  const [alerteCle, definirAlerteCle] = useState<string | null>(null);
  const [retour, definirRetour] = useState<Retour | null>(null);
  const [occupe, definirOccupe] = useState(false);

  // Compte les débuts et fins d'enregistrement : une lecture des clés partie
  // avant ou pendant un enregistrement (le coffre qu'il vient de créer) dit
  // un état que ses écritures ont déjà dépassé.
  const enregistrements = useRef(0);
  const { cle, definirCle, jeton, definirJeton, jetonEnregistre, definirJetonEnregistre } = useClesEnEdition(
    etat.phase,
    enregistrements,
  );

  // L'adresse enregistrée peut arriver après l'ouverture du panneau.
  useEffect(() => definirAdresse(url), [url]);

  const verifierFormatCle = async (valeur: string) => {
    if (valeur.trim() === '') return definirAlerteCle(null);
    try {
      const r = await appeler('connexion.formatCle', { cle: valeur.trim() });
      definirAlerteCle(r.ok ? null : t('champs.token.format_invalide'));
    } catch {
      definirAlerteCle(null);
    }
  };

  const soumettre = async (e: FormEvent) => {
    e.preventDefault();
    definirOccupe(true);
    enregistrements.current += 1;
    definirRetour(null);
    const echec = (texte: string) => definirRetour({ texte, enregistre: false });
    try {
      if (etat.phase === 'init') {
        // Compté en unités UTF-16, tel que tapé : jamais rogné.
        if (motDePasse.length < longueurMinMotDePasse) return echec(t('champs.password.trop_court'));
        if (motDePasse !== confirmation) return echec(t('champs.password.non_identiques'));
        await init(motDePasse);
        definirMotDePasse('');
        definirConfirmation('');
      }
      // Le cœur contrôle l'adresse (https, ou http sur cette machine ; pas
      // celle du calage) : son refus se lit dans la ligne de retour, comme
      // tout refus du formulaire, et rien de ce qui suit n'est enregistré.
      await setUrl(adresse.trim());
      // Un champ de clé vidé laisse la clé enregistrée en place.
      if (cle.trim() !== '') {
        await setToken(cle.trim());
        definirCle(cle.trim());
      }
      if (jeton.trim() !== jetonEnregistre) {
        await setCalageToken(jeton.trim());
        definirJeton(jeton.trim());
        definirJetonEnregistre(jeton.trim());
      }
      definirRetour({ texte: t('feedback.enregistre'), enregistre: true });
      notifier({ ton: 'succes', titre: t('feedback.enregistre') });
    } catch (erreur) {
      echec(texteErreur(erreur));
    } finally {
      enregistrements.current += 1;
      definirOccupe(false);
    }
  };

  return (
    <form onSubmit={(e) => void soumettre(e)} className="flex flex-col gap-[1rem]" data-formulaire="parametres">
      {etat.phase === 'init' && (
        <RubriqueCoffre
          motDePasse={motDePasse}
          confirmation={confirmation}
          onMotDePasse={definirMotDePasse}
          onConfirmation={definirConfirmation}
        />
      )}
      <RubriqueConnexion
        adresse={adresse}
        onAdresse={definirAdresse}
        urlParDefaut={urlParDefaut}
        hoteCalage={configuration?.hoteCalage ?? ''}
        courrielJetons={configuration?.courrielJetonsCalage ?? ''}
        cle={cle}
        onCle={definirCle}
        alerteCle={alerteCle}
        onCleQuittee={(valeur) => void verifierFormatCle(valeur)}
        jeton={jeton}
        onJeton={definirJeton}
      />
      <div className="flex items-center justify-between gap-[1rem]">
        <p
          data-ligne="retour"
          role="status"
          className={`m-0 min-w-0 text-note ${retour?.enregistre ? 'text-muted-foreground' : 'text-err'}`}
        >
          {retour?.texte}
        </p>
        <Bouton variante="principal" type="submit" disabled={occupe}>
          {t(etat.phase === 'init' ? 'actions.creer_vault' : 'actions.enregistrer')}
        </Bouton>
      </div>
    </form>
  );
}

/** Création du coffre : le mot de passe et sa confirmation. */
function RubriqueCoffre({
  motDePasse,
  confirmation,
  onMotDePasse,
  onConfirmation,
}: {
  motDePasse: string;
  confirmation: string;
  onMotDePasse: (valeur: string) => void;
  onConfirmation: (valeur: string) => void;
}) {
  const t = useTraduction('parametres');
  return (
    <Rubrique titre={t('sections.vault.titre')} detail={t('sections.vault.description')}>
      <LigneReglage id="password" libelle={t('champs.password.label')} consequence={t('champs.password.aide')}>
        <ChampNouveauMotDePasse id="password" valeur={motDePasse} onChange={onMotDePasse} />
      </LigneReglage>
      <LigneReglage id="password-confirm" libelle={t('champs.password.confirm_label')}>
        <ChampNouveauMotDePasse id="password-confirm" valeur={confirmation} onChange={onConfirmation} />
      </LigneReglage>
    </Rubrique>
  );
}

/** Le serveur de données : son adresse, la clé d'accès et le jeton dédié au calage. */
function RubriqueConnexion({
  adresse,
  onAdresse,
  urlParDefaut,
  hoteCalage,
  courrielJetons,
  cle,
  onCle,
  alerteCle,
  onCleQuittee,
  jeton,
  onJeton,
}: {
  adresse: string;
  onAdresse: (valeur: string) => void;
  urlParDefaut: string;
  hoteCalage: string;
  courrielJetons: string;
  cle: string;
  onCle: (valeur: string) => void;
  alerteCle: string | null;
  onCleQuittee: (valeur: string) => void;
  jeton: string;
  onJeton: (valeur: string) => void;
}) {
  const t = useTraduction('parametres');
  return (
    <Rubrique titre={t('sections.connexion_socle.titre')} detail={t('sections.connexion_socle.description')}>
      <LigneReglage
        id="url"
        libelle={t('champs.url.label')}
        aide={t('champs.url.aide', { defaut: urlParDefaut, calage: hoteCalage })}
      >
        <input
          id="url"
          type="url"
          required
          value={adresse}
          placeholder={urlParDefaut}
          onChange={(e) => onAdresse(e.target.value)}
          className={classesChamp}
        />
        {urlParDefaut !== '' && adresse.trim() !== urlParDefaut && (
          <div>
            <Bouton taille="compacte" onClick={() => onAdresse(urlParDefaut)}>
              {t('champs.url.retablir')}
            </Bouton>
          </div>
        )}
      </LigneReglage>
      <LigneReglage id="token" libelle={t('champs.token.label')} aide={t('champs.token.aide')} alerte={alerteCle}>
        <input
          id="token"
          type="password"
          autoComplete="off"
          spellCheck={false}
          value={cle}
          placeholder={t('champs.token.placeholder')}
          onChange={(e) => onCle(e.target.value)}
          onBlur={(e) => onCleQuittee(e.target.value)}
          className={classesChampMono}
        />
      </LigneReglage>
      <LigneReglage id="token-calage" libelle={t('champs.token_calage.label')} aide={t('champs.token_calage.aide', { adresse: courrielJetons })}
      >
        <input
          id="token-calage"
          type="password"
          autoComplete="off"
          spellCheck={false}
          value={jeton}
          placeholder={t('champs.token_calage.placeholder')}
          onChange={(e) => onJeton(e.target.value)}
          className={classesChampMono}
        />
      </LigneReglage>
    </Rubrique>
  );
}
