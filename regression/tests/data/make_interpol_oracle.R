# Reference figures of the X-Y data report and the ANOVA report.
# Run: Rscript make_interpol_oracle.R > interpol_oracle.txt   (R 4.2.2, car 3.1.1)
# X-Y report: lm, cor.test (Fisher interval, t of r), confint, t of b1 = v and b0 = v.
# ANOVA report: anova(lm()) with the chosen interactions; lack of fit and pure error against the
# model of the cell means; level and combination intervals mean -+ qt(1 - alpha/2, df) * se with
# each group's own standard deviation or the residual one; Bonferroni intervals of the standard
# deviation sqrt(s^2 (n - 1) / qchisq(.)) at alpha / (2 M) by hand; bartlett.test over the
# combinations; car::leveneTest with center = mean and center = median.
suppressMessages(library(car))
options(digits = 17)
p <- function(...) cat(paste(unlist(list(...)), collapse = " "), "\n", sep = "")

set.seed(4101)
x <- round(seq(1, 8, length.out = 15) + runif(15, -0.3, 0.3), 3)
y <- round(3.2 + 1.7 * x + rnorm(15, 0, 1.1), 3)
for (alpha in c(0.05, 0.01)) {
  fit <- lm(y ~ x); s <- summary(fit); n <- length(x)
  ct <- cor.test(x, y, conf.level = 1 - alpha)
  ci <- confint(fit, level = 1 - alpha)
  v1 <- 1.5; v0 <- 4
  se <- coef(s)[, 2]
  p("xycase", alpha)
  p("x", x); p("y", y)
  p("mean", mean(x), mean(y))
  p("q", sum((x - mean(x))^2), sum((y - mean(y))^2), sum((x - mean(x)) * (y - mean(y))))
  p("r", cor(x, y), s$r.squared)
  p("rci", ct$conf.int[1], ct$conf.int[2], qnorm(1 - alpha / 2))
  p("rt", ct$statistic, qt(1 - alpha / 2, n - 2))
  p("b1", coef(fit)[2], ci[2, 1], ci[2, 2])
  p("b0", coef(fit)[1], ci[1, 1], ci[1, 2])
  p("tb1", v1, (coef(fit)[2] - v1) / se[2])
  p("tb0", v0, (coef(fit)[1] - v0) / se[1])
  p("end")
}

anova_case <- function(name, d, formula, select, alpha) {
  fit <- lm(formula, data = d)
  a <- anova(fit)
  factors <- setdiff(names(d), "y")
  cell <- interaction(d[factors], drop = TRUE, sep = ",")
  p("anovacase ", name)
  p("factors", factors)
  p("select", select)
  p("alpha", alpha)
  for (i in seq_len(nrow(d))) p("row", as.character(unlist(d[i, factors])), d$y[i])
  rn <- rownames(a)
  label <- function(r) {
    if (r == "Residuals") return("resid")
    parts <- strsplit(r, ":")[[1]]
    paste0("x", match(parts, factors), collapse = "*")
  }
  for (i in seq_along(rn)) {
    if (rn[i] == "Residuals") p("source resid", a[i, "Sum Sq"], a[i, "Df"], a[i, "Mean Sq"])
    else p("source", label(rn[i]), a[i, "Sum Sq"], a[i, "Df"], a[i, "Mean Sq"], a[i, "F value"], a[i, "Pr(>F)"])
  }
  p("source total", sum((d$y - mean(d$y))^2), nrow(d) - 1)
  if (length(factors) > 2) {
    dc <- cbind(d, cell = cell)
    fit <- lm(formula, data = dc)
    full <- lm(y ~ cell, data = dc)
    lof <- anova(fit, full)
    p("source lof", lof[2, "Sum of Sq"], lof[2, "Df"], lof[2, "Sum of Sq"] / lof[2, "Df"])
    p("source pe", lof[2, "RSS"], lof[2, "Res.Df"], lof[2, "RSS"] / lof[2, "Res.Df"])
  }
  s <- summary(fit)
  p("rsq", s$r.squared, s$adj.r.squared)
  mse <- sum(resid(fit)^2) / fit$df.residual
  dfr <- fit$df.residual
  for (f in seq_along(factors)) {
    g <- split(d$y, d[[factors[f]]])
    for (l in names(g)) {
      v <- g[[l]]; n <- length(v); m <- mean(v)
      h <- abs(qt(1 - alpha / 2, n - 1)) * sqrt(var(v) / n)
      hr <- abs(qt(1 - alpha / 2, dfr)) * sqrt(mse / n)
      p("level", f, l, n, m, var(v), m - h, m + h, m - hr, m + hr)
    }
  }
  g <- split(d$y, cell)
  M <- length(g)
  for (l in names(g)) {
    v <- g[[l]]; n <- length(v); m <- mean(v); sd <- sd(v)
    h <- abs(qt(1 - alpha / 2, n - 1)) * sd / sqrt(n)
    hr <- abs(qt(1 - alpha / 2, dfr)) * sqrt(mse / n)
    lo <- sqrt(sd^2 * (n - 1) / qchisq(1 - alpha / (2 * M), n - 1))
    hi <- sqrt(sd^2 * (n - 1) / qchisq(alpha / (2 * M), n - 1))
    p("comb", l, n, m, sd, m - h, m + h, m - hr, m + hr, lo, hi)
  }
  b <- bartlett.test(d$y, cell)
  p("bartlett", b$statistic, b$p.value)
  lm_ <- leveneTest(d$y, cell, center = mean)
  lmed <- leveneTest(d$y, cell, center = median)
  p("levene", lm_[1, "F value"], lm_[1, "Pr(>F)"], lmed[1, "F value"], lmed[1, "Pr(>F)"])
  p("end")
}

set.seed(4116)
d2 <- expand.grid(rep = 1:3, A = c("a1", "a2", "a3"), B = c("b1", "b2"))
d2$y <- round(10 + c(a1 = 0, a2 = 1.5, a3 = -1)[d2$A] + c(b1 = 0, b2 = 2)[d2$B] +
  ifelse(d2$A == "a2" & d2$B == "b2", 1.2, 0) + rnorm(nrow(d2), 0, 0.8 + 0.3 * as.integer(factor(d2$A))), 3)
d2 <- d2[sample(nrow(d2)), c("A", "B", "y")]
anova_case("two_factor_interaction", d2, y ~ A * B, 1, 0.05)

d1 <- data.frame(A = rep(c("p", "q", "r"), c(4, 4, 5)))
d1$y <- round(c(p = 5, q = 6.5, r = 5.8)[d1$A] + rnorm(13, 0, c(p = 0.4, q = 0.9, r = 0.6)[d1$A]), 3)
anova_case("one_factor_unequal", d1, y ~ A, "", 0.05)

d3 <- expand.grid(rep = 1:3, A = c("h", "l"), B = c("m", "n"), C = c("u", "v", "w"))
d3$y <- round(20 + 2 * (d3$A == "h") - 1.5 * (d3$B == "n") + c(u = 0, v = 1, w = 3)[d3$C] +
  1.1 * (d3$A == "h" & d3$B == "n") + rnorm(nrow(d3), 0, 0.7), 3)
d3 <- d3[, c("A", "B", "C", "y")]
anova_case("three_factor_ab", d3, y ~ A + B + C + A:B, c(1, 0, 0), 0.1)
